#pragma once

#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectModel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace wf::test {

// A document file in a folder of its own that goes away with it.
class TemporaryDocument {
public:
    explicit TemporaryDocument(const QString& name = QStringLiteral("books")) : m_path(m_dir.filePath(name)) {}

    const QString& path() const { return m_path; }

    ::testing::AssertionResult save(ObjectContext& context, StoreKind kind = StoreKind::SQLite) const {
        Error error;
        if (context.saveAs(m_path, kind, &error))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "saving: " << error.localizedDescription().toStdString();
    }

    // A new context of the model holding what was saved; null (with a test failure) when it cannot open.
    std::unique_ptr<ObjectContext> reopen(std::shared_ptr<const ObjectModel> model) const {
        auto context = std::make_unique<ObjectContext>(std::move(model));
        Error error;
        if (!context->open(m_path, &error)) {
            ADD_FAILURE() << "opening: " << error.localizedDescription().toStdString();
            return nullptr;
        }
        return context;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// The one object of an entity in a context; null, with a test failure, when there is not exactly one.
template <class T> T* onlyObject(ObjectContext& context, const QString& entity) {
    const QList<ManagedObject*> found = context.executeFetch(FetchRequest(entity));
    if (found.size() != 1) {
        ADD_FAILURE() << found.size() << " objects of " << entity.toStdString() << ", not one";
        return nullptr;
    }
    auto* object = dynamic_cast<T*>(found.first());
    if (!object)
        ADD_FAILURE() << "the " << entity.toStdString() << " is of another class";
    return object;
}

} // namespace wf::test
