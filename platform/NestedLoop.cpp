#include "platform/NestedLoop.h"

namespace korv::platform {

namespace {
int g_depth = 0;
} // namespace

NestedLoopScope::NestedLoopScope() {
    ++g_depth;
}
NestedLoopScope::~NestedLoopScope() {
    --g_depth;
}
bool InNestedLoop() {
    return g_depth > 0;
}

} // namespace korv::platform
