// The modeless chooser of stored spectra laid over the spectrum view: a tree of stored spectra
// by year, month and day (each day loaded when first opened) and the list of what the view shows.
#pragma once
#include "display/StoredSpectrumSource.h"
#include <QDialog>
#include <map>
#include <vector>

class CK73Button;
class CSpectrumView;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;

class COverlaySelectDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 1089;
    static constexpr int kList = 1166;
    static constexpr int kAdd = 1019;
    static constexpr int kRemove = 1051;
    static constexpr int kClear = 1055;
    static constexpr int kTree = 1869;
    static constexpr int kTreeTitle = 1098;
    static constexpr int kListTitle = 1100;
    static constexpr int kOwnSpectrum = -1;  // list data of the current result's spectra

    explicit COverlaySelectDlg(QWidget* parent = nullptr);

    void SetOwnerView(CSpectrumView* view) { owner_ = view; }
    // Null: no stored spectra are reachable.
    void SetStoredSpectra(StoredSpectrumSource* source) { source_ = source; }
    void LoadStoredSpectra();
    void ReloadNameList();
    void OnCommand(int id);

    // Tree texts and item data.
    static std::u16string YearText(const plat::SYSTEMTIME& date);
    static std::u16string MonthText(const plat::SYSTEMTIME& date);
    static std::u16string DayText(const plat::SYSTEMTIME& date, int spectrumCount);
    static std::u16string SpectrumText(const StoredSpectrumRecord& record);
    static int MonthData(const plat::SYSTEMTIME& date);
    static int DayData(const plat::SYSTEMTIME& date);

    QTreeWidget* Tree() const { return tree_; }
    QListWidget* List() const { return list_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnItemExpanded(QTreeWidgetItem* item);
    void OnTreeSelectionChanged();
    void UpdateRemoveState();
    QListWidgetItem* FindListEntry(const QString& text) const;
    static QTreeWidgetItem* FindChildByData(QTreeWidgetItem* parent, int data);

    QListWidget* list_;
    CK73Button* add_;
    CK73Button* remove_;
    CK73Button* clear_;
    QTreeWidget* tree_;
    QLabel* treeTitle_;
    QLabel* listTitle_;
    CSpectrumView* owner_ = nullptr;
    StoredSpectrumSource* source_ = nullptr;
    std::map<int, StoredSpectrumRecord> records_;
    int nextItem_ = 0;
    std::vector<SpectrumDayRecord> days_;
};
