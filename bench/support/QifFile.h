#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace wf::bench {

// A deterministic QIF file: one bank account, about 30 categories, `transactions` transactions of which a
// fifth are split in three, dated a day apart at most, CRLF line ends.
struct QifFile {
    static QByteArray generate(int transactions = 100000, quint64 seed = 20091215);
};

} // namespace wf::bench
