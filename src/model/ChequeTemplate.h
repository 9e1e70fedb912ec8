#pragma once

#include "foundation/FormElement.h"
#include "platform/store/ManagedObject.h"

#include <QImage>

namespace wf {

class LedgerAccount;
class ReportOutlet;

// How cheques are laid out on a sheet of paper: the paper, how many cheques a sheet holds and how tall each
// is, the printer, a scanned blank cheque shown behind the fields while editing, and the fields (outlets)
// printed on every cheque. Values are stored as given; whoever draws or divides by them brings them into
// range (ChequeSheetPlan).
class ChequeTemplate : public ManagedObject, public FormPage {
public:
    using ManagedObject::ManagedObject;
    static inline const QString EntityName = QStringLiteral("ChequeTemplate");

    // A new template's paper: US letter, one cheque a sheet filling it, no printer.
    static constexpr float DefaultPageWidth = 612;
    static constexpr float DefaultPageHeight = 792;

    enum Orientation { Portrait = 0, Landscape = 1 };

    QString name() const { return primitive<QString>(QStringLiteral("name")); }
    void setName(const QString& name);
    QString comment() const { return primitive<QString>(QStringLiteral("comment")); }
    void setComment(const QString& comment);
    QString userDescription() const { return primitive<QString>(QStringLiteral("userDescription")); }
    void setUserDescription(const QString& description);
    float pageWidth() const { return real(QStringLiteral("pageWidth")); }
    void setPageWidth(float points);
    float pageHeight() const { return real(QStringLiteral("pageHeight")); }
    void setPageHeight(float points);
    float chequeHeight() const { return real(QStringLiteral("chequeHeight")); }
    void setChequeHeight(float points);
    int chequesPerPage() const { return primitive<int>(QStringLiteral("chequesPerPage")); }
    void setChequesPerPage(int count);
    int sortedIndex() const { return primitive<int>(QStringLiteral("sortedIndex")); }
    void setSortedIndex(int index);
    QString printerName() const { return primitive<QString>(QStringLiteral("printerName")); }
    void setPrinterName(const QString& name);
    // Kept as PNG in backgroundImageData; stored data that is no PNG gives no image.
    QImage backgroundImage() const;
    void setBackgroundImage(const QImage& image);
    QByteArray backgroundImageData() const { return primitive<QByteArray>(QStringLiteral("backgroundImageData")); }
    void setBackgroundImageData(const QByteArray& data);

    ManagedObject* library() const { return primitive<ManagedObject*>(QStringLiteral("library")); }
    void setLibrary(ManagedObject* library);
    // In document order.
    QList<ReportOutlet*> outlets() const;
    void setOutlets(const QList<ReportOutlet*>& outlets);
    void addOutletsObject(ReportOutlet* outlet);
    void removeOutletsObject(ReportOutlet* outlet);
    QList<LedgerAccount*> usedByAccounts() const;
    void addUsedByAccountsObject(LedgerAccount* account);
    void removeUsedByAccountsObject(LedgerAccount* account);

    // The paper.
    QSizeF size() const override { return QSizeF(pageWidth(), pageHeight()); }
    // Width first, then height.
    void setSize(const QSizeF& size) override;
    // Landscape when the width is at least the height, so a square sheet is landscape.
    Orientation orientation() const;
    // Swaps width and height when the paper does not have that orientation yet; a square sheet stays.
    void setOrientation(int orientation);

    // The name shown in menus: "untitled" without one.
    QString displayName() const;

    void awakeFromFetch() override;
    void willSave() override;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;

    // Makes a template with a new template's paper in the library's context and adds it to the library.
    static ChequeTemplate* insertNew(ManagedObject* library);

private:
    float real(const QString& key) const { return float(primitive<double>(key)); }
    void setReal(const QString& key, float value);
};

} // namespace wf
