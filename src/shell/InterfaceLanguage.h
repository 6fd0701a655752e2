#pragma once

#include <QFont>
#include <QStringList>

class QApplication;

namespace quillo {

// Quillo speaks Simplified Chinese whatever the session's locale: Qt's own texts (dialog
// buttons, the colour dialog) come from Qt's translations for zh_CN, and Chinese text is
// drawn with the Simplified Chinese glyphs of the CJK font (fontconfig would pick the
// variant of the session's language, Japanese in most non-Chinese locales).
void installInterfaceLanguage(QApplication& app);

// The font families to ask for: the given font's own first, then the Simplified Chinese
// face of the first installed CJK family among `installed`.
QStringList interfaceFontFamilies(const QFont& base, const QStringList& installed);

} // namespace quillo
