#include "platform/core/Exception.h"
#include "platform/core/PropertyList.h"
#include "support/FuzzSupport.h"
#include "translators/KXFiniteStateMachine.h"

#include <cstdint>

using namespace wf;

namespace {

// Tokens are the words of the text after the grammar; every state name ending in ":" has a handler.
class Delegate : public KXFiniteStateMachineDelegate {
public:
    explicit Delegate(QStringList words) : m_words(std::move(words)) {}
    Tokenizer tokenizerNamed(const QString& name) override {
        if (name == QStringLiteral("next"))
            return [this] { return m_next < m_words.size() ? m_words[m_next++] : QString(); };
        if (name == QStringLiteral("empty"))
            return [] { return QString(""); };
        return {};
    }
    Handler handlerNamed(const QString& name) override {
        if (!name.endsWith(QLatin1Char(':')))
            return {};
        return [this](const QString&) { ++calls; };
    }
    int calls = 0;

private:
    QStringList m_words;
    qsizetype m_next = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    return 0;
}

// A grammar (a property list) and, after a NUL, the input: building, pushing, popping and advancing never
// crash; a pop on an empty stack raises.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nul = bytes.indexOf('\0');
    Error error;
    const QVariant grammar = PropertyList::read(nul < 0 ? bytes : bytes.left(nul), &error);
    if (!grammar.isValid())
        return 0;
    const QString input = nul < 0 ? QString() : QString::fromUtf8(bytes.mid(nul + 1));
    KXFiniteStateMachine machine(grammar.toMap());
    Delegate delegate(input.split(QLatin1Char(' ')));
    machine.setDelegate(&delegate);
    try {
        for (int i = 0; i < 4096 && !machine.isTerminal(); ++i)
            machine.advanceWithToken(machine.nextToken());
    } catch (const Exception& e) {
        if (e.reason().isEmpty())
            __builtin_trap();
    }
    return 0;
}
