#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quillo::updater {

// A release number of dot-separated decimal components ("1.10.2"). Anything else
// ("v2", "1.2-beta", "", "1..2") is not a version and never counts as an update.
class Version {
public:
    static std::optional<Version> parse(const QString& text);

    // <0, 0, >0 like strcmp; missing trailing components count as zero ("1.2" == "1.2.0").
    int compare(const Version& other) const;

    bool operator==(const Version& other) const { return compare(other) == 0; }
    bool operator<(const Version& other) const { return compare(other) < 0; }

private:
    // Components without leading zeros, so that long numbers compare without overflow.
    QStringList m_components;
};

// Whether `candidate` is a newer version than `current`. A candidate that is not a
// version is never newer; a current text that is not one (an unversioned bundle) is
// older than every real version.
bool isNewerVersion(const QString& candidate, const QString& current);

} // namespace quillo::updater
