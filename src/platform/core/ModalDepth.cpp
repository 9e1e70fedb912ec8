#include "platform/core/ModalDepth.h"

#include "platform/core/Exception.h"

namespace wf {

namespace {
int g_depth = 0;
}

int ModalDepth::depth() { return g_depth; }

void ModalDepth::enter() { ++g_depth; }

void ModalDepth::leave() {
    WF_ASSERT(g_depth > 0);
    --g_depth;
}

} // namespace wf
