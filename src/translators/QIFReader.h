#pragma once

#include "translators/KXFiniteStateMachine.h"
#include "translators/QIFFieldProblems.h"
#include "translators/QIFRecordBuilder.h"
#include "translators/QIFScanner.h"
#include "translators/Translator.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace wf {

class ManagedObject;

// Reads QIF files into the document it is given. There is no hand-written parser: the grammar resource
// ":/grammars/QIFReader.plist" drives a KXFiniteStateMachine whose states name the scanner's tokenizers and
// the record builder's handlers. The input is one string scanned by index; a record's end is a milestone, so
// one step reads about one record. Bad fields are reported (logged as warnings and kept, see
// badRecordMessages) and the read goes on; a grammar dead end or a step that consumes nothing fails the read
// naming the line.
class QIFReader : public Translator, public KXFiniteStateMachineDelegate {
public:
    static inline const QString GrammarPath = QStringLiteral(":/grammars/QIFReader.plist");
    static inline const QString ReassignsSelfReferencingTransactionsKey =
        QStringLiteral("QIFReader ReassignsSelfReferencingTransactions");
    static constexpr int KeptMessages = QIFFieldProblems::KeptMessages;

    QIFReader();
    ~QIFReader() override;

    QString className() const override { return QStringLiteral("QIFReader"); }
    // Once per reader: a second call raises "Illegal attempt to reset QIFReader".
    void setImportFiles(const QStringList& paths) override;
    Object* internaliseNext() override;

    void setInputString(const QString& text);
    ManagedObject* currentObject() const { return m_builder.currentObject(); }

    // The reasons of bad fields, in order (the first KeptMessages, which alone are logged), and how many there
    // were in all.
    const QStringList& badRecordMessages() const { return m_problems.messages(); }
    int badRecordCount() const { return m_problems.count(); }
    int skippedEmptyRecords() const { return m_builder.skippedEmptyRecords(); }
    int skippedMarkedRecords() const { return m_builder.skippedMarkedRecords(); }
    QStringList importNotes() const override;

    // KXFiniteStateMachineDelegate. A state named "handler:qualifier" calls the handler "handler:", so states
    // with different ways out can share one handler.
    Tokenizer tokenizerNamed(const QString& name) override;
    Handler handlerNamed(const QString& name) override;
    static bool hasHandlerNamed(const QString& name);
    static bool hasTokenizerNamed(const QString& name);
    // The grammar resource as a dictionary.
    static QVariantMap grammar();

protected:
    void readDidTerminate(KXTimerTask& task) override;

private:
    using HandlerMethod = void (QIFRecordBuilder::*)(const QString&);
    static const QHash<QString, HandlerMethod>& handlers();
    void failAtLine(const QString& what) const;
    void prefetchLineAhead(const ObjectContext& context) const;
    // The context's lists made ready for the file's records as the read begins.
    void reserveForRecords();

    QIFScanner m_scanner;
    QIFFieldProblems m_problems{m_scanner};
    QIFRecordBuilder m_builder{*this, m_problems};
    KXFiniteStateMachine m_parser;
    bool m_hasInput = false;
    bool m_reserved = false;
    QString m_inputError;
};

} // namespace wf
