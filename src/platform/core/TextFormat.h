#pragma once

#include <QString>
#include <QVariantList>

namespace wf {

// Fills a printf-like format: %@ (an object's description), %i %d %u %ld %lld (integers), %s, %f and %.Nf,
// %% and positional forms such as %1$@. A missing argument gives empty text; the result never re-reads
// argument text as format.
QString formatText(const QString& format, const QVariantList& args);

} // namespace wf
