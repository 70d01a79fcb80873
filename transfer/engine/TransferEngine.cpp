// Moves a folder tree between the PC and the handheld through a stage folder, with merge,
// dated backup of the old destination and an "_Incomplete" stage after a failure. A commit
// keeps a journal beside the destination, so a run killed in the middle of it is completed by
// the next one.
#include "transfer/TransferEngine.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace transfer {
namespace {

constexpr DWORD kCopyBufferBytes = 102400;
constexpr DWORD kAttributeNormal = rapi::FILE_ATTRIBUTE_NORMAL;
constexpr DWORD kDirectionImport = 1;

void CopyPath(char16_t (&field)[260], const std::u16string& path) {
    const std::size_t n = std::min<std::size_t>(path.size(), 259);
    std::copy_n(path.data(), n, field);
    field[n] = 0;
}

std::u16string ParentOf(const std::u16string& path) {
    const std::size_t cut = path.rfind(u'\\');
    return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
}

bool TooLong(const std::u16string& path) { return path.size() >= kMaxPath; }

// The commit journal: the stage and the backup name, each line ended, UTF-16LE.
std::u16string JournalOf(const std::u16string& destination) { return destination + u".commit"; }
constexpr DWORD kMaxJournalBytes = 4 * kMaxPath;

bool WriteJournal(AbstractFileOpAdapter& side, const std::u16string& journal, const std::u16string& text) {
    AbstractFileOpAdapter::FileHandleGuard out(
        &side, side.CreateFile(journal, rapi::GENERIC_WRITE, 0, nullptr, rapi::CREATE_ALWAYS, kAttributeNormal, nullptr));
    if (!IsValidHandle(out.Get())) return false;
    std::vector<char> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    DWORD written = 0;
    const auto size = static_cast<DWORD>(bytes.size());
    if (!side.WriteFile(out.Get(), bytes.data(), size, &written, nullptr) || written != size) return false;
    return out.Close() && side.FlushWritten();
}

enum class Journal { Whole, CutShort, Unreadable };

// The two lines of a journal; a journal cut short by a kill while it was written has no end.
Journal ReadJournal(AbstractFileOpAdapter& side, const std::u16string& journal, std::u16string& stage,
                    std::u16string& backup) {
    AbstractFileOpAdapter::FileHandleGuard in(
        &side, side.CreateFile(journal, rapi::GENERIC_READ, rapi::FILE_SHARE_READ, nullptr, rapi::OPEN_EXISTING,
                               kAttributeNormal, nullptr));
    if (!IsValidHandle(in.Get())) return Journal::Unreadable;
    char bytes[kMaxJournalBytes];
    DWORD read = 0;
    if (!side.ReadFile(in.Get(), bytes, kMaxJournalBytes, &read, nullptr) || read > kMaxJournalBytes)
        return Journal::Unreadable;
    std::u16string text;
    for (DWORD i = 0; i + 1 < read; i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    const std::size_t first = text.find(u'\n');
    if (first == std::u16string::npos || text.back() != u'\n') return Journal::CutShort;
    stage = text.substr(0, first);
    backup = text.substr(first + 1, text.size() - first - 2);
    const bool whole = !stage.empty() && !backup.empty() && backup.find(u'\n') == std::u16string::npos;
    return whole ? Journal::Whole : Journal::CutShort;
}

} // namespace

CTransferEngine::CTransferEngine() : ceAdapter_(&library_) {}

CTransferEngine::~CTransferEngine() { Wait(); }

void CTransferEngine::SetStrategyTables(const TransferRule* folders, const TransferRule* files,
                                        const TransferRule* mergeFolders, const TransferRule* mergeFiles) {
    folderRules_ = folders;
    fileRules_ = files;
    mergeFolderRules_ = mergeFolders;
    mergeFileRules_ = mergeFiles;
}

void CTransferEngine::SetAdapters(AbstractFileOpAdapter* pc, AbstractFileOpAdapter* handheld) {
    pcSide_ = pc ? pc : &pcAdapter_;
    handheldSide_ = handheld ? handheld : &ceAdapter_;
}

bool CTransferEngine::DefaultProgressCallback(void*, int, const TransferProgressRecord*) { return true; }

bool CTransferEngine::IsValidSerialNumber(const std::u16string& serialNumber) {
    return std::all_of(serialNumber.begin(), serialNumber.end(), [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    });
}

bool CTransferEngine::StartImport(const std::u16string& source, const std::u16string& destination,
                                  const std::u16string& stage, TransferProgressCallback callback, void* context) {
    return Start(true, source, destination, stage, callback, context);
}

bool CTransferEngine::StartExport(const std::u16string& source, const std::u16string& destination,
                                  const std::u16string& stage, TransferProgressCallback callback, void* context) {
    return Start(false, source, destination, stage, callback, context);
}

bool CTransferEngine::Start(bool import, const std::u16string& source, const std::u16string& destination,
                            const std::u16string& stage, TransferProgressCallback callback, void* context) {
    // Not from the run's own callback: the worker would wait for itself.
    if (worker_.get_id() == std::this_thread::get_id()) return false;
    if (running_.exchange(true)) return false;
    if (worker_.joinable()) worker_.join();
    sourceFolder_ = source;
    destinationFolder_ = destination;
    AbstractFileOpAdapter* destinationSide = import ? pcSide_ : handheldSide_;
    defaultStage_ = stage.empty();
    stage_ = defaultStage_ ? destinationSide->MakeUniqueName(destination + u"_Stage") : stage;
    callback_ = callback ? callback : &DefaultProgressCallback;
    context_ = context;
    worker_ = std::thread([this, import] { Run(import); });
    return true;
}

void CTransferEngine::Wait() {
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void CTransferEngine::SetPaths(const std::u16string& source, const std::u16string& destination) {
    CopyPath(record_.sourcePath, source);
    CopyPath(record_.destinationPath, destination);
}

void CTransferEngine::Run(bool import) {
    source_ = import ? handheldSide_ : pcSide_;
    destination_ = import ? pcSide_ : handheldSide_;
    std::memset(&record_, 0, sizeof record_);
    record_.direction = import ? kDirectionImport : 0;
    sourceRoot_ = sourceFolder_;
    destRoot_ = stage_;

    // The stage replaces the destination only when it is a folder of its own.
    const bool staged = stage_ != destinationFolder_;
    bool transferred = false;
    int r = 0;
    if (!IsValidSerialNumber(serialNumber_)) r = kResultInvalidSerialNumber;
    else if (TooLong(sourceFolder_) || TooLong(destinationFolder_) || TooLong(stage_)) r = kResultPathTooLong;
    // A commit that a kill cut short is finished first; then an old stage of the same name, left
    // by a run that never committed, goes, so its files never reach the destination.
    if (r == 0 && staged) r = CompleteInterruptedCommit();
    if (r == 0 && staged) r = RemoveStaleStage();
    if (r == 0) {
        transferred = true;
        r = TransferTree();
    }
    if (r == 0 && merge_) {
        if (!NotifyProgress(kEventMergeStarted)) r = kResultCancelled;
        else r = MergeIntoStage(destinationFolder_, stage_);
    }
    // Every file written reaches the disk, in one flush, before the commit makes the stage the
    // destination (or before a run straight into the destination reports success).
    if (r == 0 && transferred && !destination_->FlushWritten()) r = kResultWriteFailed;
    failureError_ = 0;
    if (r == kResultCreateFolderFailed || r == kResultCreateFileFailed || r == kResultWriteFailed)
        failureError_ = destination_->LastError();
    if (staged && transferred) {
        if (r == 0) r = CommitStage(true);
        // What a full disk took in is given back: the space is what the user needs.
        else DiscardStage(r == kResultCancelled || IsDiskFull(failureError_));
    }
    // A receiver of the finished notification may start the next run at once; that start waits
    // for this thread to end.
    running_ = false;
    ReportFinished(r);
}

int CTransferEngine::TransferTree() {
    CTransferCtx context(this, stage_);
    return source_->Enumerate(sourceFolder_, u"*", &context, kReportBoth);
}

int CTransferEngine::OnTransferDirectory(CEnumerationCtxBase* context, const std::u16string& path,
                                         const std::u16string& name) {
    std::u16string mapped;
    if (int r = MapPath(folderRules_, path, context->Destination(), name, Values(), mapped)) return r;
    if (mapped.empty()) return 0;
    // A folder that cannot be made fails the run here, not as a silently missing folder.
    if (!destination_->CreateFolderPath(mapped)) return kResultCreateFolderFailed;
    CTransferCtx inner(this, mapped);
    return source_->Enumerate(path, u"*", &inner, kReportBoth);
}

int CTransferEngine::OnTransferFile(CEnumerationCtxBase* context, const std::u16string& path,
                                    const std::u16string& name) {
    std::u16string mapped;
    if (int r = MapPath(fileRules_, path, context->Destination(), name, Values(), mapped)) return r;
    if (mapped.empty()) return 0;
    if (int r = CopyOneFile(path, mapped)) return r;
    ++record_.filesCopied;
    return 0;
}

int CTransferEngine::CopyOneFile(const std::u16string& source, const std::u16string& destination) {
    AbstractFileOpAdapter::FileHandleGuard in(
        source_, source_->CreateFile(source, rapi::GENERIC_READ, rapi::FILE_SHARE_READ, nullptr, rapi::OPEN_EXISTING,
                                     kAttributeNormal, nullptr));
    if (!IsValidHandle(in.Get())) return kResultOpenSourceFailed;
    if (!destination_->CreateFolderPath(ParentOf(destination))) return kResultCreateFolderFailed;
    record_.fileSize = source_->GetFileSize(in.Get(), nullptr);
    record_.bytesDone = 0;
    SetPaths(source, destination);
    if (!NotifyProgress(kEventCopyStarted)) return kResultCancelled;
    AbstractFileOpAdapter::FileHandleGuard out(
        destination_, destination_->CreateFile(destination, rapi::GENERIC_WRITE, rapi::FILE_SHARE_READ, nullptr,
                                               rapi::CREATE_ALWAYS, kAttributeNormal, nullptr));
    if (!IsValidHandle(out.Get())) return kResultCreateFileFailed;
    if (int r = CopyData(in.Get(), out.Get())) return r;
    // The close flushes the file to its disk; a failure there is a failed write.
    if (!out.Close()) return kResultWriteFailed;
    if (!NotifyProgress(kEventCopyFinished)) return kResultCancelled;
    return 0;
}

int CTransferEngine::CopyData(FileHandle source, FileHandle destination) {
    std::unique_ptr<char[]> buffer(new char[kCopyBufferBytes]);
    for (;;) {
        DWORD read = 0;
        if (!source_->ReadFile(source, buffer.get(), kCopyBufferBytes, &read, nullptr)) return kResultReadFailed;
        if (read == 0) return 0;
        if (read > kCopyBufferBytes) return kResultReadFailed;
        DWORD written = 0;
        if (!destination_->WriteFile(destination, buffer.get(), read, &written, nullptr)) return kResultWriteFailed;
        // Every byte read must have reached the destination.
        if (written != read) return kResultWriteFailed;
        record_.bytesDone += written;
        if (!NotifyProgress(kEventBlockWritten)) return kResultCancelled;
    }
}

int CTransferEngine::MergeIntoStage(const std::u16string& destination, const std::u16string& stage) {
    source_ = destination_;
    sourceRoot_ = destination;
    destRoot_ = stage;
    // The stage receives the old destination's items even when the transfer brought nothing.
    if (!destination_->CreateFolderPath(stage)) return kResultMergeFailed;
    return MergeTree(destination, stage);
}

int CTransferEngine::MergeTree(const std::u16string& folder, const std::u16string& destination) {
    CMergeCtx context(this, destination);
    return source_->Enumerate(folder, u"*", &context, kReportBoth);
}

int CTransferEngine::OnMergeDirectory(CEnumerationCtxBase* context, const std::u16string& path,
                                      const std::u16string& name) {
    if (!NotifyProgress(kEventMergeStep)) return kResultCancelled;
    std::u16string mapped;
    if (int r = MapPath(mergeFolderRules_, path, context->Destination(), name, Values(), mapped)) return r;
    if (mapped.empty()) return 0;
    if (!destination_->CreateFolderPath(mapped)) return kResultMergeFailed;
    return MergeTree(path, mapped);
}

int CTransferEngine::OnMergeFile(CEnumerationCtxBase* context, const std::u16string& path,
                                 const std::u16string& name) {
    std::u16string mapped;
    if (int r = MapPath(mergeFileRules_, path, context->Destination(), name, Values(), mapped)) return r;
    if (mapped.empty()) return 0;
    return MergeFile(path, mapped);
}

int CTransferEngine::MergeFile(const std::u16string& source, const std::u16string& destination) {
    ++record_.filesMerged;
    // The stage's copy, which came from the source, wins.
    if (destination_->Exists(destination)) return 0;
    record_.fileSize = 0;
    record_.bytesDone = 0;
    SetPaths(source, destination);
    if (!NotifyProgress(kEventMergeStep)) return kResultCancelled;
    // Never over a file of the stage, even when the test above was wrong.
    if (destination_->CopyFile(source, destination, true)) return 0;
    return destination_->Exists(destination) ? 0 : kResultMergeFailed;
}

int CTransferEngine::CommitStage(bool keepBackup) {
    const std::u16string backup = destination_->MakeUniqueName(destinationFolder_ + u"_Backup");
    if (TooLong(backup)) return kResultBackupFailed;
    const std::u16string journal = JournalOf(destinationFolder_);
    // Neither a stage nor an old destination: nothing would move (and no journal could be kept).
    if (!destination_->Exists(stage_) && !destination_->Exists(destinationFolder_)) return kResultCommitFailed;
    if (!WriteJournal(*destination_, journal, stage_ + u"\n" + backup + u"\n")) {
        destination_->DeleteFile(journal);
        return kResultWriteFailed;
    }
    const int r = SwapStageIn(stage_, backup);
    // A commit that neither finished nor restored the old destination keeps its journal, so the
    // next run completes it.
    if (r != kResultCommitFailed) destination_->DeleteFile(journal);
    if (r == 0 && !keepBackup && destination_->Exists(backup)) DeleteTree(backup);
    return r;
}

int CTransferEngine::SwapStageIn(const std::u16string& stage, const std::u16string& backup) {
    bool moved = false;
    if (destination_->Exists(destinationFolder_)) {
        if (!destination_->MoveFile(destinationFolder_, backup)) return kResultBackupFailed;
        moved = true;
    }
    if (!destination_->MoveFile(stage, destinationFolder_)) {
        if (!moved) return kResultCommitFailed;
        // When even the way back fails, the old destination stays whole under its backup name.
        return destination_->MoveFile(backup, destinationFolder_) ? kResultCommitRestored : kResultCommitFailed;
    }
    return 0;
}

int CTransferEngine::CompleteInterruptedCommit() {
    const std::u16string journal = JournalOf(destinationFolder_);
    if (!destination_->Exists(journal)) return 0;
    std::u16string stage, backup;
    const Journal state = ReadJournal(*destination_, journal, stage, backup);
    // Without knowing what the commit had moved, nothing may be touched.
    if (state == Journal::Unreadable) return kResultCommitFailed;
    // A journal cut short was being written: nothing of that commit had moved yet.
    if (state == Journal::Whole && destination_->Exists(stage)) {
        // The stage was whole when its journal was written: it becomes the destination, as the
        // interrupted run would have left it.
        if (int r = SwapStageIn(stage, backup)) return r == kResultCommitRestored ? kResultCommitFailed : r;
    } else if (!destination_->Exists(destinationFolder_) && !backup.empty() && destination_->Exists(backup)) {
        if (!destination_->MoveFile(backup, destinationFolder_)) return kResultCommitFailed;
    }
    return destination_->DeleteFile(journal) || !destination_->Exists(journal) ? 0 : kResultCommitFailed;
}

int CTransferEngine::CompleteInterruptedCommits(bool handheld, const std::u16string& folder) {
    if (running_) return kResultCommitFailed;
    class JournalCollector : public AbstractEnumerationClient {
    public:
        int OnFile(const std::u16string& path, const std::u16string&) override {
            journals.push_back(path);
            return 0;
        }
        std::vector<std::u16string> journals;
    } collector;
    AbstractFileOpAdapter* side = handheld ? handheldSide_ : pcSide_;
    side->Enumerate(folder, u"*.commit", &collector, kReportFiles);
    int first = 0;
    for (const std::u16string& journal : collector.journals) {
        destination_ = side;
        destinationFolder_ = journal.substr(0, journal.size() - std::u16string_view(u".commit").size());
        const int r = CompleteInterruptedCommit();
        if (r && !first) first = r;
    }
    return first;
}

void CTransferEngine::DiscardStage(bool deleteIt) {
    // One incomplete copy at most: an older one of the same stage goes before this one is kept.
    const std::size_t cut = stage_.find_last_of(u"\\/");
    if (cut != std::u16string::npos) {
        const std::u16string stageName = stage_.substr(cut + 1);
        const std::u16string base =
            defaultStage_ ? destinationFolder_.substr(destinationFolder_.find_last_of(u"\\/") + 1) + u"_Stage" : stageName;
        class IncompleteCollector : public AbstractEnumerationClient {
        public:
            explicit IncompleteCollector(std::u16string prefix) : prefix_(std::move(prefix)) {}
            int OnDirectory(const std::u16string& path, const std::u16string& name) override {
                if (name.compare(0, prefix_.size(), prefix_) == 0 && name.find(u"_Incomplete_") != std::u16string::npos)
                    found.push_back(path);
                return 0;
            }
            std::vector<std::u16string> found;

        private:
            std::u16string prefix_;
        } collector(defaultStage_ ? base + u"_" : base + u"_Incomplete_");
        destination_->Enumerate(stage_.substr(0, cut), base + u"*", &collector, kReportFolders);
        for (const std::u16string& old : collector.found) DeleteTree(old);
    }
    const std::u16string name = destination_->MakeUniqueName(stage_ + u"_Incomplete");
    if (TooLong(name)) return;
    destination_->MoveFile(stage_, name);
    if (deleteIt) DeleteTree(name);
}

int CTransferEngine::RemoveStaleStage() {
    if (defaultStage_) return RemoveStaleDefaultStages();
    if (!destination_->Exists(stage_)) return 0;
    // Its run never committed, and the destination it was meant for is untouched.
    if (int r = DeleteTree(stage_)) return r;
    return destination_->Exists(stage_) ? kResultBackupFailed : 0;
}

int CTransferEngine::RemoveStaleDefaultStages() {
    const std::size_t cut = destinationFolder_.find_last_of(u"\\/");
    if (cut == std::u16string::npos) return 0;
    const std::u16string prefix = destinationFolder_.substr(cut + 1) + u"_Stage";
    // Only the dated names that the default stage takes; an "_Incomplete" stage is kept.
    class StageCollector : public AbstractEnumerationClient {
    public:
        explicit StageCollector(const std::u16string& prefix) : prefix_(prefix) {}
        int OnDirectory(const std::u16string& path, const std::u16string& name) override {
            if (IsDatedName(name)) stages.push_back(path);
            return 0;
        }
        std::vector<std::u16string> stages;

    private:
        bool IsDatedName(const std::u16string& name) const {
            // prefix + "_YYYYMMDD_HHMMSS", then the digits of a repeat
            const std::u16string_view stamp = std::u16string_view(name).substr(std::min(name.size(), prefix_.size()));
            if (name.compare(0, prefix_.size(), prefix_) != 0 || stamp.size() < 16 || stamp[0] != u'_' || stamp[9] != u'_')
                return false;
            for (std::size_t i = 1; i < stamp.size(); ++i) {
                if (i != 9 && (stamp[i] < u'0' || stamp[i] > u'9')) return false;
            }
            return true;
        }
        std::u16string prefix_;
    } collector(prefix);
    destination_->Enumerate(destinationFolder_.substr(0, cut), prefix + u"_*", &collector, kReportFolders);
    for (const std::u16string& stage : collector.stages) {
        if (int r = DeleteTree(stage)) return r;
    }
    return 0;
}

int CTransferEngine::DeleteTree(const std::u16string& folder) {
    CopyPath(record_.destinationPath, folder);
    if (!NotifyProgress(kEventDeleteStarted)) return kResultCancelled;
    CDeleteCtx context(this, folder);
    if (destination_->Enumerate(folder, u"*", &context, kReportBoth) == 0) destination_->RemoveDirectory(folder);
    return 0;
}

int CTransferEngine::OnDeleteDirectory(CEnumerationCtxBase*, const std::u16string& path, const std::u16string&) {
    return DeleteTree(path);
}

int CTransferEngine::OnDeleteFile(CEnumerationCtxBase*, const std::u16string& path, const std::u16string&) {
    if (!NotifyProgress(kEventMergeStep)) return kResultCancelled;
    destination_->DeleteFile(path);
    ++record_.filesDeleted;
    return 0;
}

bool CTransferEngine::NotifyProgress(int event) { return callback_(context_, event, &record_); }

void CTransferEngine::ReportFinished(int result) {
    record_.result = result;
    callback_(context_, kEventFinished, &record_);
}

} // namespace transfer
