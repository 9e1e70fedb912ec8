#pragma once

#include <QByteArray>

namespace wf::bench {

// A bank statement of `transactions` transactions for one checking account, from a fixed seed: as OFX 1 SGML
// (header, unclosed leaves, CRLF) or as OFX 2 XML. The same transactions in both forms.
QByteArray ofxStatement(int transactions, bool xml);

} // namespace wf::bench
