#include "foundation/FourCharCodeFormatting.h"

namespace wf {

QString stringWithFourCharCode(FourCharCode code) {
    QString text(4, QChar());
    for (int i = 0; i < 4; ++i)
        text[i] = QChar(char16_t((code >> (24 - 8 * i)) & 0xFF));
    return text;
}

FourCharCode fourCharCodeValue(const QString& text) {
    // Only the low 32 bits survive, so walking the last four characters is the same as walking all.
    FourCharCode code = 0;
    for (qsizetype i = std::max<qsizetype>(0, text.size() - 4); i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        code = (code << 8) | FourCharCode(c <= 0xFF ? c : u'?');
    }
    return code;
}

} // namespace wf
