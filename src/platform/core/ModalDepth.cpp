/*
 * Keeps the open modal sessions in order of entry and counts those that hold a given scope. Each
 * can be removed by the token enter() gave it, so they may close in any order.
 */
#include "platform/core/ModalDepth.h"

#include "platform/core/Exception.h"

#include <algorithm>
#include <vector>

namespace wf {

namespace {

struct OpenSession {
    int token;
    const void* document;
    ModalDepth::Role role;
};

std::vector<OpenSession>& sessions() {
    static std::vector<OpenSession> open;
    return open;
}

// Raised before use, so tokens start at 1 and 0 can mean the last session in leave().
int g_lastToken = 0;

bool holds(const OpenSession& session, const ModalScope& scope) {
    if (!scope.document())
        return true;
    // A window session of document A holds documentWork(A) but not shownBooks(A); A's own session
    // holds both.
    if (session.role == ModalDepth::Role::Document || scope.isShownBooks())
        return session.role == ModalDepth::Role::Document && session.document == scope.document();
    return !session.document || session.document == scope.document();
}

} // namespace

int ModalDepth::depth() { return int(sessions().size()); }

int ModalDepth::depth(const ModalScope& scope) {
    return int(std::count_if(sessions().begin(), sessions().end(),
                             [&](const OpenSession& session) { return holds(session, scope); }));
}

bool ModalDepth::isDocumentHeld(const void* document) {
    // A null document makes a scope that every session holds, so it is ruled out first.
    return document && depth(ModalScope::shownBooks(document)) > 0;
}

int ModalDepth::enter(const void* document, Role role) {
    const int token = ++g_lastToken;
    sessions().push_back({token, document, role});
    return token;
}

void ModalDepth::leave(int token) {
    std::vector<OpenSession>& open = sessions();
    WF_ASSERT(!open.empty());
    if (token == 0) {
        open.pop_back();
        return;
    }
    const auto found =
        std::find_if(open.begin(), open.end(), [token](const OpenSession& session) { return session.token == token; });
    WF_ASSERT(found != open.end());
    open.erase(found);
}

} // namespace wf
