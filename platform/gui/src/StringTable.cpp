// The string table parser and the process-wide table.
#include "platform/gui/StringTable.h"
#include "platform/Text.h"
#include <QFile>
#include <charconv>

namespace plat::gui {
namespace {

bool Unescape(std::string_view in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i >= in.size()) return false;
        switch (in[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: return false;
        }
    }
    return true;
}

} // namespace

bool StringTable::LoadFromText(std::string_view utf8, int* badLine) {
    std::map<int, std::u16string> parsed;
    int lineNumber = 0;
    std::size_t pos = 0;
    std::string text;
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    while (pos <= utf8.size()) {
        const std::size_t end = std::min(utf8.find('\n', pos), utf8.size());
        std::string_view line = utf8.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') {
            if (end == utf8.size()) break;
            continue;
        }
        const std::size_t tab = line.find('\t');
        int id = 0;
        const auto idText = line.substr(0, tab);
        const auto [ptr, ec] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
        if (tab == std::string_view::npos || ec != std::errc() || ptr != idText.data() + idText.size() ||
            !Unescape(line.substr(tab + 1), text)) {
            if (badLine) *badLine = lineNumber;
            return false;
        }
        parsed[id] = FromUtf8(text);
        if (end == utf8.size()) break;
    }
    std::lock_guard lock(mutex_);
    for (auto& [id, value] : parsed) texts_[id] = std::move(value);
    return true;
}

bool StringTable::LoadFromFile(const QString& path, int* badLine) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    return LoadFromText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), badLine);
}

std::u16string StringTable::Get(int id) const {
    std::lock_guard lock(mutex_);
    const auto it = texts_.find(id);
    return it == texts_.end() ? std::u16string() : it->second;
}

bool StringTable::Has(int id) const {
    std::lock_guard lock(mutex_);
    return texts_.count(id) != 0;
}

std::size_t StringTable::Size() const {
    std::lock_guard lock(mutex_);
    return texts_.size();
}

StringTable& StringTable::Instance() {
    static StringTable table;
    return table;
}

std::u16string LoadStringById(int id) { return StringTable::Instance().Get(id); }

} // namespace plat::gui
