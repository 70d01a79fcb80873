// The folder tree with check marks.
#include "shell/FolderTreeCtrl.h"
#include "pages/PageText.h"
#include "platform/Files.h"
#include "platform/gui/StringTable.h"
#include <QDesktopServices>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>
#include <filesystem>
#include <system_error>

namespace {

// Selection has a role of its own beside the check state. SetSelectedFolder and UpdateAncestors
// write both, and the code here reads this one.
constexpr int kSelectedRole = Qt::UserRole + 1;
constexpr int kRootRole = Qt::UserRole + 2;


std::u16string WithSlash(std::u16string path) {
    // An empty path becomes "/", and one that already ends in a slash is left alone.
    if (path.empty() || path.back() != u'/') path += u'/';
    return path;
}

} // namespace

CFolderTreeCtrl::CFolderTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    opener_ = [](const std::u16string& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path))); };
}

QTreeWidgetItem* CFolderTreeCtrl::AddRoot(const std::u16string& rootPath) {
    auto* item = new QTreeWidgetItem(this, QStringList{Q(rootPath)});
    item->setData(0, kRootRole, true);
    item->setData(0, Qt::CheckStateRole, Qt::Unchecked);
    // Children are not read until ExpandFolder runs, so the indicator is forced on to show that
    // there is something to open. The item's text must be the full root path, because GetItemPath
    // builds on it.
    if (HasSubfolders(rootPath)) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

QTreeWidgetItem* CFolderTreeCtrl::InsertFolderItem(const std::u16string& name, QTreeWidgetItem* parent) {
    if (!parent) return nullptr;
    // A child with this name is returned as it stands. That lets ExpandFolder run again on the
    // same item without duplicates and without losing marks already set.
    for (int i = 0; i < parent->childCount(); ++i)
        if (U(parent->child(i)->text(0)) == name) return parent->child(i);
    auto* item = new QTreeWidgetItem(parent, QStringList{Q(name)});
    item->setData(0, Qt::CheckStateRole, Qt::Unchecked);
    // The item must already hang below its parent here, since GetItemPath finds the path by
    // walking up the tree.
    if (HasSubfolders(GetItemPath(item))) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

// Reads the subfolders from disk and adds those the tree lacks; it does not open the node, and
// items whose folder has gone stay. The path is also shown in the buddy widget if there is one.
void CFolderTreeCtrl::ExpandFolder(QTreeWidgetItem* item) {
    if (!item) return;
    const std::u16string path = GetItemPath(item);
    if (buddy_) buddy_->setProperty("text", Q(path));
    std::error_code ec;
    std::vector<std::u16string> names;
    // With the error code, a folder that cannot be opened gives an empty range instead of an
    // exception, so the item simply gets no children.
    for (const auto& entry : std::filesystem::directory_iterator(plat::FromU16(path), ec)) {
        std::error_code typeError;
        // is_directory follows links, so links need their own test. Leaving them out keeps a link
        // to a parent folder from making an endless tree.
        if (entry.is_directory(typeError) && !entry.is_symlink(typeError))
            names.push_back(plat::ToU16(entry.path().filename()));
    }
    // The directory iterator promises no order. The sort compares UTF-16 units, so "Zeta" comes
    // before "alpha".
    std::sort(names.begin(), names.end());
    for (const auto& name : names) InsertFolderItem(name, item);
}

std::u16string CFolderTreeCtrl::GetItemPath(const QTreeWidgetItem* item) const {
    std::vector<std::u16string> parts;
    // The walk collects names from the item up to the root, so the path is put together from the
    // back. Root "/data" with "a" and below it "b" gives "/data/a/b/".
    for (const QTreeWidgetItem* i = item; i; i = i->parent()) parts.push_back(U(i->text(0)));
    if (parts.empty()) return {};
    // Only the root text may already end in a slash, as "/" does, so it alone goes through
    // WithSlash.
    std::u16string path = WithSlash(parts.back());
    for (auto it = parts.rbegin() + 1; it != parts.rend(); ++it) path += *it + u"/";
    if (path.size() > 1000) path.resize(1000);
    return path;
}

bool CFolderTreeCtrl::IsDirectory(const std::u16string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(plat::FromU16(path), ec);
}

// Stops at the first real subfolder, which is enough for the expand indicator. A folder that
// cannot be opened counts as having none.
bool CFolderTreeCtrl::HasSubfolders(const std::u16string& path) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(plat::FromU16(WithSlash(path)), ec)) {
        std::error_code typeError;
        if (entry.is_directory(typeError) && !entry.is_symlink(typeError)) return true;
    }
    return false;
}

bool CFolderTreeCtrl::IsSelectedFolder(const QTreeWidgetItem* item) const {
    return item && item->data(0, kSelectedRole).toBool();
}

// Bold says more than selected: through UpdateAncestors an unselected folder is also bold when
// something below it is marked.
bool CFolderTreeCtrl::IsBold(const QTreeWidgetItem* item) const { return item && item->font(0).bold(); }

// Keeps the role, the check mark and the bold font in step for one item. The item must not be
// null, and its ancestors are left to the caller.
void CFolderTreeCtrl::SetSelectedFolder(QTreeWidgetItem* item, bool selected) {
    item->setData(0, kSelectedRole, selected);
    item->setData(0, Qt::CheckStateRole, selected ? Qt::Checked : Qt::Unchecked);
    QFont font = item->font(0);
    font.setBold(selected);
    item->setFont(0, font);
}

// The two directions differ. Clearing a selected folder clears the whole subtree loaded so far,
// while selecting one marks that item and leaves its children as they are.
void CFolderTreeCtrl::ToggleCheck(QTreeWidgetItem* item) {
    if (!item) return;
    if (IsSelectedFolder(item)) {
        std::function<void(QTreeWidgetItem*)> clear = [&](QTreeWidgetItem* i) {
            SetSelectedFolder(i, false);
            for (int c = 0; c < i->childCount(); ++c) clear(i->child(c));
        };
        clear(item);
    } else {
        SetSelectedFolder(item, true);
    }
    UpdateAncestors(item);
}

void CFolderTreeCtrl::UpdateAncestors(QTreeWidgetItem* item) {
    // Works upwards, so each level is computed from children that are already up to date. With one
    // of two children selected the parent turns bold but stays unchecked; with both it is checked
    // too. The result replaces a mark set on the parent itself.
    for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent()) {
        bool all = parent->childCount() > 0;
        bool anyBold = false;
        for (int c = 0; c < parent->childCount(); ++c) {
            all = all && IsSelectedFolder(parent->child(c));
            anyBold = anyBold || IsBold(parent->child(c));
        }
        parent->setData(0, kSelectedRole, all);
        parent->setData(0, Qt::CheckStateRole, all ? Qt::Checked : Qt::Unchecked);
        QFont font = parent->font(0);
        font.setBold(anyBold);
        parent->setFont(0, font);
    }
}

void CFolderTreeCtrl::CollectSelected(const QTreeWidgetItem* item, std::vector<std::u16string>& paths) const {
    for (int c = 0; c < item->childCount(); ++c) {
        const QTreeWidgetItem* child = item->child(c);
        // The search goes on below a selected folder, so a parent and its child can both be
        // listed. The starting item itself is not included.
        if (IsSelectedFolder(child)) paths.push_back(GetItemPath(child));
        CollectSelected(child, paths);
    }
}

std::vector<CFolderTreeCtrl::MenuEntry> CFolderTreeCtrl::MenuEntries(QTreeWidgetItem* item) const {
    std::vector<MenuEntry> entries;
    if (!item) return entries;
    const bool root = item->data(0, kRootRole).toBool();
    std::u16string name = U(item->text(0));
    // A root is named by its first character, so "/data" appears as "/".
    if (root && !name.empty()) name = name.substr(0, 1);
    entries.push_back({std::u16string(27, u' ') + plat::gui::LoadStringById(root ? 518 : 519) + u" " + name +
                           std::u16string(28, u' '),
                       kOpenCommand});
    // An entry with empty text stands for a separator; mousePressEvent turns it into one.
    entries.push_back({});
    if (IsSelectedFolder(item))
        entries.push_back({plat::gui::LoadStringById(517), kUnselectAllCommand});
    else
        entries.push_back({plat::gui::LoadStringById(516), kSelectAllCommand});
    entries.push_back({});
    bool childBold = false;
    // Bold rather than selected is tested, so that a mark several levels down also brings up the
    // list of selected paths.
    for (int c = 0; c < item->childCount(); ++c) childBold = childBold || IsBold(item->child(c));
    if (childBold) {
        std::vector<std::u16string> paths;
        CollectSelected(item, paths);
        for (const auto& p : paths) entries.push_back({p, kSelectedListCommand});
    } else {
        entries.push_back({plat::gui::LoadStringById(520), 0});
    }
    return entries;
}

void CFolderTreeCtrl::OpenSelected() {
    QTreeWidgetItem* item = currentItem();
    if (item && opener_) opener_(GetItemPath(item));
}

void CFolderTreeCtrl::mousePressEvent(QMouseEvent* event) {
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    // A press beside the items ends here and does not reach the base class.
    if (!item) return;
    setCurrentItem(item);
    setFocus();
    // Subfolders are loaded before anything else happens, so that the menu, the check mark and the
    // opening of the node all work on current children.
    ExpandFolder(item);
    // The rectangle starts after the item's indentation, so the 20 pixels counted as the check
    // mark move right with the depth.
    const QRect r = visualItemRect(item);
    if (event->button() == Qt::RightButton) {
        QMenu menu(this);
        for (const MenuEntry& e : MenuEntries(item)) {
            if (e.text.empty()) {
                menu.addSeparator();
                continue;
            }
            QAction* action = menu.addAction(Q(e.text));
            if (e.command == kOpenCommand) connect(action, &QAction::triggered, this, &CFolderTreeCtrl::OpenSelected);
        }
        // exec() returns once the menu has closed, so the menu can live on the stack.
        menu.exec(event->globalPosition().toPoint());
        return;
    }
    // The check mark sits at the start of the item's row.
    if (event->position().x() < r.left() + 20)
        ToggleCheck(item);
    else
        item->setExpanded(!item->isExpanded());
}
