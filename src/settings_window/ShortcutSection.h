#pragma once

#include "ErrorRow.h"
#include "FormSection.h"

#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;

namespace quillo {

class AppModel;
class HotKeyRecorder;

struct OverlayKey {
    QString key;
    QString action;
};

// A key or drag of the overlay beyond the standard list: the caps that reach it and what
// it does.
struct MoreOverlayKey {
    QStringList keys;
    QString action;
};

// The hot key and its recorder, a registration error if any, and the overlay's keys.
class ShortcutSection final : public FormSection {
    Q_OBJECT
public:
    ShortcutSection(AppModel& model, QList<OverlayKey> overlayKeys, QWidget* parent = nullptr);

    // The keys the overlay handles while annotating, in display order.
    static QList<OverlayKey> standardOverlayKeys();
    // Redo, figures by modifier-drag, the boards and labels: the card after the list.
    static QList<MoreOverlayKey> moreOverlayKeys();

    HotKeyRecorder* recorder() const { return m_recorder; }
    QWidget* errorRow() const { return m_errorRow; }
    QLabel* desktopNote() const { return m_desktopNote; }
    QPushButton* desktopShortcutButton() const { return m_desktopShortcutButton; }
    QLabel* errorText() const;
    QWidget* keyList() const { return m_keyList; }
    QWidget* moreKeys() const { return m_moreKeys; }

    void refresh();

private:
    AppModel& m_model;
    const QList<OverlayKey> m_overlayKeys;
    HotKeyRecorder* m_recorder;
    ErrorRow* m_errorRow;
    QWidget* m_desktopRow;
    QLabel* m_desktopNote;
    QPushButton* m_desktopShortcutButton;
    QWidget* m_keyList;
    QWidget* m_moreKeys;
};

} // namespace quillo
