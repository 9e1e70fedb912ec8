#include "platform/core/ChildProcess.h"

#include <gtest/gtest.h>

using namespace wf;

// Input and output each far past a pipe's buffer: both are served at once, so neither side blocks.
TEST(ChildProcess, LargeInputAndOutputFlowTogetherAndErrorsStopAtTheirBound) {
    ChildProcess::Request request;
    request.program = QStringLiteral("/bin/sh");
    request.arguments = {QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("/bin/cat; i=0; while [ $i -lt 200 ]; do echo 'complaint' >&2; "
                                        "i=$((i+1)); done")};
    request.input = QByteArray(4 * 1024 * 1024, 'x');
    request.outputBound = request.input.size();
    request.errorBound = 100;
    request.timeoutMs = 20000;
    const ChildProcess::Result result = ChildProcess::run(request);
    ASSERT_EQ(result.ending, ChildProcess::Ending::Exited) << result.systemError.toStdString();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, request.input);
    EXPECT_EQ(result.errors.size(), 100);
    EXPECT_TRUE(result.errors.startsWith("complaint\n"));

    // One byte past the bound stops the child and keeps none of its output.
    request.outputBound = request.input.size() - 1;
    const ChildProcess::Result bounded = ChildProcess::run(request);
    EXPECT_EQ(bounded.ending, ChildProcess::Ending::OutputTooLong);
    EXPECT_TRUE(bounded.output.isEmpty());
}
