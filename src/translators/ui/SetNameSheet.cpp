/*
 * Asks for a saved set's name in a sheet, and for consent before one is replaced or deleted. The
 * sheet's answer handler drops a cancelled, empty or unchanged name, and asks first when the name
 * is taken. It then passes the name to chosen, or opens the sheet again with the typed name in the
 * field.
 */
#include "translators/ui/SetNameSheet.h"

#include "platform/core/Alert.h"
#include "platform/core/EventGuard.h"
#include "platform/desktop/SheetPresenter.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace wf {

namespace {
// Neither the free functions nor the plain struct has a tr() of its own, so their texts share this
// one translation context.
QString localized(const char* text) { return QCoreApplication::translate("SetNameSheet", text); }
} // namespace

QString SetNameSheet::firstName(bool renaming, const QString& typed, const QString& current,
                                bool currentIsUserDefined) {
    if (!typed.isEmpty())
        return typed;
    if (renaming)
        return current;
    // From a user-defined "Bank" the proposal is "Bank copy"; from a built-in set it is
    // "untitled".
    return currentIsUserDefined ? localized("%1 copy").arg(current) : localized("untitled");
}

void runSetNameSheet(const SetNameSheet& words, QWidget* window, QObject* owner, const QString& text,
                     const QString& current, std::function<bool(const QString& name)> taken,
                     std::function<void(const QString& name)> chosen) {
    auto* sheet = new QDialog(window);
    sheet->setObjectName(words.objectName);
    sheet->setWindowTitle(words.title);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(new QLabel(words.label, sheet));
    auto* field = new QLineEdit(sheet);
    field->setObjectName(words.fieldObjectName);
    field->setText(text);
    field->selectAll();
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, sheet);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    // The sheet may be reopened later from the event loop. If the window is gone by then this
    // reads null, where a plain pointer would dangle.
    const QPointer<QWidget> onWindow(window);
    // Captured by value, words included although it is a reference, because the caller's objects
    // may be gone when the answer comes.
    SheetPresenter::current().beginSheet(sheet, window, owner, [=](SheetPresenter::Answer answer) {
        // Copied out first, since the field is destroyed together with the sheet.
        const QString name = field->text().trimmed();
        sheet->deleteLater();
        if (answer != SheetPresenter::Accepted || name.isEmpty() || name == current)
            return;
        if (taken(name)) {
            Alert alert;
            alert.title = words.replaceQuestion.arg(name);
            alert.message = localized("This operation cannot be undone.");
            alert.buttons = {localized("OK"), localized("Cancel")};
            if (SheetPresenter::current().runAlert(alert) != Alert::FirstButton) {
                // Another name, then.
                QTimer::singleShot(0, owner, [=] {
                    // Runs on a later turn of the event loop, once this answer handler has
                    // returned, and not at all if the owner has been destroyed. The current name
                    // is passed on unchanged, so typing it still counts as no change.
                    guarded([&] { runSetNameSheet(words, onWindow, owner, name, current, taken, chosen); },
                            "set name sheet");
                });
                // Leaves before chosen, so a refused replacement saves nothing.
                return;
            }
        }
        chosen(name);
    });
}

void askToDeleteSet(const QString& question, QWidget* window, QObject* owner, std::function<void()> confirmed) {
    Alert alert;
    alert.title = question;
    alert.message = localized("This operation cannot be undone.");
    alert.buttons = {localized("OK"), localized("Cancel")};
    SheetPresenter::current().beginAlert(alert, window, owner, [confirmed](SheetPresenter::Answer answer) {
        // Any answer but the first button, OK, leaves the set alone.
        if (answer == SheetPresenter::FirstButton)
            confirmed();
    });
}

} // namespace wf
