/*
 * Generates a whole book as plain object records, without an object context. Currencies come
 * first, then accounts, then the legs of an entry followed by the entry itself. Since no context
 * maintains the relationships, the code writes both sides: the to-one link on one record and the
 * to-many list on the other. One serial counter numbers the records of all four entities, starting
 * at 1.
 */
#include "support/SyntheticBook.h"

#include "platform/core/Decimal.h"

#include <QDateTime>
#include <random>
#include <stdexcept>

namespace wf::bench {

std::shared_ptr<const ObjectModel> SyntheticBook::model() {
    Error error;
    const QString path = QStringLiteral(WF_BENCH_MODEL_PATH);
    auto model = ObjectModel::fromFile(path, &error);
    if (!model)
        throw std::runtime_error(error.localizedDescription().toStdString());
    return model;
}

namespace {
const char* const kWords[] = {"Groceries", "Rent",   "Salary", "Fuel",     "Dinner", "Insurance", "Transfer",
                              "Books",     "Coffee", "Hydro",  "Internet", "Cheque", "Deposit",   "Refund"};

// These helpers find the slot by name through the record's own entity, and use the lookup result
// directly, so the key must exist in the model.
void set(ObjectRecord& r, const char* key, QVariant value) {
    r.attributes[size_t(r.id.entity->attribute(QLatin1String(key))->recordIndex())] = std::move(value);
}
void link(ObjectRecord& r, const char* key, const ObjectId& id) {
    r.toOne[size_t(r.id.entity->relationship(QLatin1String(key))->recordIndex())] = id;
}
void add(ObjectRecord& r, const char* key, const ObjectId& id) {
    r.toMany[size_t(r.id.entity->relationship(QLatin1String(key))->recordIndex())].push_back(id);
}
} // namespace

// Accounts need at least one currency to refer to, and entries need at least one account.
std::vector<ObjectRecord> SyntheticBook::generate(const ObjectModel& model, const Shape& shape) {
    std::mt19937_64 random(shape.seed);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const EntityDescription* currency = model.entity(QStringLiteral("Currency"));
    const EntityDescription* account = model.entity(QStringLiteral("Account"));
    const EntityDescription* entry = model.entity(QStringLiteral("JournalEntry"));
    const EntityDescription* leg = model.entity(QStringLiteral("Leg"));

    std::vector<ObjectRecord> out;
    // An entry adds at most four records, itself and three legs, so this reserve covers the
    // largest possible result.
    out.reserve(size_t(shape.currencies + shape.accounts) + size_t(shape.entries) * 4);
    quint64 serial = 0;
    for (int i = 0; i < shape.currencies; ++i) {
        ObjectRecord r = ObjectRecord::forEntity(currency, ++serial);
        set(r, "name", QStringLiteral("Currency %1").arg(i));
        set(r, "currencyCode", QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')));
        set(r, "decimalPlaces", QVariant::fromValue<qint64>(2));
        set(r, "exchangeRate", i == 0 ? 1.0 : 0.5 + i * 0.25);
        out.push_back(std::move(r));
    }
    const size_t firstAccount = out.size();
    for (int i = 0; i < shape.accounts; ++i) {
        ObjectRecord r = ObjectRecord::forEntity(account, ++serial);
        set(r, "name", QStringLiteral("Account %1 %2").arg(i).arg(QLatin1String(kWords[i % 14])));
        set(r, "accountType", QVariant::fromValue<qint64>(uniform(0, 5)));
        set(r, "marked", i % 7 == 0);
        // Currencies fill the first places of the output, so the remainder is also the index of
        // the currency's record.
        const size_t c = size_t(i % shape.currencies);
        link(r, "currency", out[c].id);
        add(out[c], "accounts", r.id);
        out.push_back(std::move(r));
    }
    const qint64 start = QDateTime(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    for (int i = 0; i < shape.entries; ++i) {
        ObjectRecord e = ObjectRecord::forEntity(entry, ++serial);
        // The 64-bit arithmetic is needed: 3650 days in milliseconds is about 315 billion, far
        // beyond an int.
        const qint64 when = start + qint64(uniform(0, 3650)) * 86400000 + uniform(0, 86399) * 1000LL;
        set(e, "date", QDateTime::fromMSecsSinceEpoch(when, Qt::UTC));
        set(e, "memo", QString::fromLatin1(kWords[uniform(0, 13)]) + QLatin1Char(' ') + QString::number(i));
        set(e, "number", QVariant::fromValue<qint64>(i + 1));
        set(e, "cleared", uniform(0, 1) == 1);
        const int legs = uniform(0, 9) < 4 ? 2 : 3; // 2.6 legs an entry on average
        const qint64 cents = uniform(1, 2000000);
        // What is still to be offset. With 10000 cents and three legs, the first is 10000, a
        // middle draw of 3500 gives -3500 and leaves 6500, and the last is -6500, so the sum is
        // zero.
        qint64 remaining = cents;
        for (int k = 0; k < legs; ++k) {
            ObjectRecord l = ObjectRecord::forEntity(leg, ++serial);
            qint64 part;
            if (k == 0)
                part = cents;
            else if (k == legs - 1)
                part = -remaining;
            else
                part = -uniform(1, int(std::max<qint64>(1, remaining - 1)));
            if (k > 0)
                remaining += part;
            // Magnitude and sign are passed separately: -3500 becomes 3500 with exponent -2 and
            // the negative flag, that is -35.00.
            const Decimal amount(quint64(part < 0 ? -part : part), -2, part < 0);
            set(l, "amount", QVariant::fromValue(amount));
            set(l, "baseAmount", QVariant::fromValue(amount));
            set(l, "exchangeRate", 1.0);
            if (uniform(0, 3) == 0)
                set(l, "memo", QString::fromLatin1(kWords[uniform(0, 13)]));
            if (uniform(0, 1) == 0)
                set(l, "clearedDate", QDateTime::fromMSecsSinceEpoch(when + 86400000LL * uniform(1, 30), Qt::UTC));
            // This reference points into the output vector, so it is used before the push_back
            // below and fetched anew for the next leg.
            ObjectRecord& a = out[firstAccount + size_t(uniform(0, shape.accounts - 1))];
            link(l, "entry", e.id);
            link(l, "account", a.id);
            add(e, "legs", l.id);
            add(a, "legs", l.id);
            out.push_back(std::move(l));
        }
        // The entry goes in after its legs because its list of legs grows during the loop above.
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace wf::bench
