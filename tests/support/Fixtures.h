#pragma once

#include <QString>

namespace wf::test {

// tests/fixtures of the source tree.
QString fixturesDirectory();

// A file below tests/fixtures.
inline QString fixturePath(const QString& relative) { return fixturesDirectory() + QLatin1Char('/') + relative; }

} // namespace wf::test
