// A tree of the machine's folders with a check mark per folder (for choosing export or copy
// targets) and a context menu that opens a folder with the desktop's default handler. Top-level
// items are roots (on this system a root path such as "/" or a mount point), folder items carry
// their folder name.
#pragma once
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

class CFolderTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kOpenCommand = 32005;
    static constexpr int kSelectAllCommand = 32003;
    static constexpr int kUnselectAllCommand = 32004;
    static constexpr int kSelectedListCommand = 32000;

    struct MenuEntry {
        std::u16string text;  // empty: a separator
        int command = 0;
    };

    explicit CFolderTreeCtrl(QWidget* parent = nullptr);

    void SetBuddy(QWidget* buddy) { buddy_ = buddy; }
    QTreeWidgetItem* AddRoot(const std::u16string& rootPath);
    QTreeWidgetItem* InsertFolderItem(const std::u16string& name, QTreeWidgetItem* parent);
    void ExpandFolder(QTreeWidgetItem* item);
    std::u16string GetItemPath(const QTreeWidgetItem* item) const;
    // Whether the path is a folder; never changes the process's working folder.
    static bool IsDirectory(const std::u16string& path);
    static bool HasSubfolders(const std::u16string& path);

    bool IsSelectedFolder(const QTreeWidgetItem* item) const;
    bool IsBold(const QTreeWidgetItem* item) const;
    // A click on the item's check mark: select it, or unselect it with all its descendants; then
    // the ancestors follow their children.
    void ToggleCheck(QTreeWidgetItem* item);
    std::vector<MenuEntry> MenuEntries(QTreeWidgetItem* item) const;
    // The selected item's path opened as a file by the desktop (replaced by tests).
    void OpenSelected();
    void SetOpener(std::function<void(const std::u16string& path)> opener) { opener_ = std::move(opener); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void SetSelectedFolder(QTreeWidgetItem* item, bool selected);
    void UpdateAncestors(QTreeWidgetItem* item);
    void CollectSelected(const QTreeWidgetItem* item, std::vector<std::u16string>& paths) const;

    QWidget* buddy_ = nullptr;
    std::function<void(const std::u16string&)> opener_;
};
