/*
 * Gives tests a small row object whose fields can be read by key through the same key tables as
 * other Object classes.
 */
#pragma once

#include "platform/core/KeyValueTable.h"
#include "platform/core/Object.h"

#include <QDateTime>
#include <QVariant>

namespace wf::test {

// A row object for outline trees: a name, a sort value, a group and an optional cleared date.
class TestRow : public Object {
public:
    explicit TestRow(QString name = {}, QVariant value = {}, TestRow* group = nullptr)
        : name(std::move(name)), value(std::move(value)), group(group) {}

    QString name;
    QVariant value;
    // Not owned: the row never deletes it, so the group must outlive any use of this pointer.
    TestRow* group = nullptr;
    QVariant clearedDate;

    static const KeyValueTable& staticKeyTable() {
        // Built once, on first use, and chained to Object's table so that inherited keys still
        // resolve. Only name and value have setters; group and clearedDate are registered for
        // reading and are set through the fields.
        static const KeyTable<TestRow> table =
            KeyTable<TestRow>(&Object::staticKeyTable())
                .property(
                    "name", [](const TestRow& r) { return r.name; },
                    [](TestRow& r, const QVariant& v) { r.name = v.toString(); })
                .property(
                    "value", [](const TestRow& r) { return r.value; },
                    [](TestRow& r, const QVariant& v) { r.value = v; })
                .property("group", [](const TestRow& r) { return objectValue(r.group); })
                .property("clearedDate", [](const TestRow& r) { return r.clearedDate; });
        return table;
    }
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    QString className() const override { return QStringLiteral("TestRow"); }

    QVariant variant() { return objectValue(this); }
};

} // namespace wf::test
