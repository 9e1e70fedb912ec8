#pragma once

#include "platform/desktop/ScriptedSheetPresenter.h"

#include <gtest/gtest.h>

namespace wf::test {

// What a scripted presenter does with a sheet or alert no test expected: the test fails with its message.
inline ScriptedSheetPresenter::Failure failTest() {
    return [](const QString& message) { ADD_FAILURE() << message.toStdString(); };
}

} // namespace wf::test
