#pragma once

#include <QString>

namespace wf::test {

// A file below tests/fixtures.
inline QString fixturePath(const QString& relative) { return QStringLiteral(WF_FIXTURES_DIR "/") + relative; }

} // namespace wf::test
