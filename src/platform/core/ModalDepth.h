#pragma once

namespace wf {

// Which open modal sessions hold a timed worker: its ticks do nothing while one does.
class ModalScope {
public:
    // Every session: work that belongs to no one document (the default).
    ModalScope() = default;
    // A document's own work (its timers, work that changes or reads the books as a whole): held by the sessions
    // of its windows, by its own sessions (an import, a repair) and by sessions of no document.
    static ModalScope documentWork(const void* document) { return {document, false}; }
    // What a window shows of a document (rows, drawing, balances, searches): held only by the document's own
    // sessions, never by a sheet, alert or panel of any window.
    static ModalScope shownBooks(const void* document) { return {document, true}; }

    const void* document() const { return m_document; }
    bool isShownBooks() const { return m_shownBooks; }

private:
    ModalScope(const void* document, bool shownBooks) : m_document(document), m_shownBooks(shownBooks) {}
    const void* m_document = nullptr;
    bool m_shownBooks = false;
};

// How many modal sessions (sheets, alerts, tracking menus) are open, and what each holds: a window's session
// the timed work of the window's document, a document's own session (an import, a repair) all of its work,
// a session of no document everything. Main thread only.
class ModalDepth {
public:
    enum class Role { Window, Document };

    static int depth();
    static bool isModal() { return depth() > 0; }
    // The open sessions that hold work of the scope.
    static int depth(const ModalScope& scope);
    // Whether a session of the document itself (an import, a repair) is open.
    static bool isDocumentHeld(const void* document);

    // Prefer ModalSession. enter() answers the session's token for leave(); leave() without a token ends the
    // last session entered, and raises when none is open.
    static int enter(const void* document = nullptr, Role role = Role::Window);
    static void leave(int token = 0);
};

// Raises the modal depth for its lifetime; a window's session names the window's document, if any.
class ModalSession {
public:
    ModalSession() : m_token(ModalDepth::enter()) {}
    explicit ModalSession(const void* document, ModalDepth::Role role = ModalDepth::Role::Window)
        : m_token(ModalDepth::enter(document, role)) {}
    ~ModalSession() { ModalDepth::leave(m_token); }
    ModalSession(const ModalSession&) = delete;
    ModalSession& operator=(const ModalSession&) = delete;

private:
    int m_token;
};

} // namespace wf
