// Moves a folder tree between the PC and the handheld in either direction, by rule tables,
// through a stage folder that replaces the destination only when the whole run succeeded; the
// old destination stays beside it as a dated backup. Each run works on a worker thread of its
// own and reports every step through a callback.
#pragma once
#include "transfer/EnumerationCtx.h"
#include "transfer/FileOpAdapterImpl_CE.h"
#include "transfer/FileOpAdapterImpl_PC.h"
#include "transfer/RemoteApiLibrary.h"
#include "transfer/TransferRules.h"
#include "transfer/TransferTypes.h"
#include <atomic>
#include <string>
#include <thread>

namespace transfer {

class CTransferEngine : public EnumerationStrategies {
public:
    CTransferEngine();
    // Waits for a run still in progress.
    ~CTransferEngine() override;
    CTransferEngine(const CTransferEngine&) = delete;
    CTransferEngine& operator=(const CTransferEngine&) = delete;

    // Letters and digits only; any other text makes the next run fail with kResultInvalidSerialNumber.
    void SetSerialNumber(std::u16string serialNumber) { serialNumber_ = std::move(serialNumber); }
    void SetStrategyTables(const TransferRule* folders, const TransferRule* files, const TransferRule* mergeFolders,
                           const TransferRule* mergeFiles);
    void SetMerge(bool merge) { merge_ = merge; }

    // An empty stage means destination + "_Stage", made unique. The callback may be null. False
    // when a run is still in progress (nothing is started then).
    bool StartImport(const std::u16string& source, const std::u16string& destination, const std::u16string& stage,
                     TransferProgressCallback callback, void* context);
    bool StartExport(const std::u16string& source, const std::u16string& destination, const std::u16string& stage,
                     TransferProgressCallback callback, void* context);
    bool IsRunning() const { return running_; }
    // Completes or rolls back every commit that a kill cut short whose journal lies in the folder
    // (the profiles folder, or the folder holding the handheld's profile), whatever serial number
    // it was for: until then the profile may lie under its backup name with its "serial.txt".
    // Not while a run is in progress; 0, or the result of the first one that could not be mended.
    int CompleteInterruptedCommits(bool handheld, const std::u16string& folder);
    // The system error code behind the last run's failure to create or write on its destination
    // side (0 when the run failed otherwise or not at all); read once the run has finished.
    DWORD FailureError() const { return failureError_; }
    static bool IsDiskFull(DWORD error) { return error == 112 || error == 39; }
    // Waits until the run started last has ended (its finished notification made).
    void Wait();

    RemoteApiLibrary& Library() { return library_; }
    // Other adapters for the PC and the handheld side (null: the engine's own).
    void SetAdapters(AbstractFileOpAdapter* pc, AbstractFileOpAdapter* handheld);
    const std::u16string& Stage() const { return stage_; }

    int OnTransferDirectory(CEnumerationCtxBase* context, const std::u16string& path, const std::u16string& name) override;
    int OnTransferFile(CEnumerationCtxBase* context, const std::u16string& path, const std::u16string& name) override;
    int OnMergeDirectory(CEnumerationCtxBase* context, const std::u16string& path, const std::u16string& name) override;
    int OnMergeFile(CEnumerationCtxBase* context, const std::u16string& path, const std::u16string& name) override;
    int OnDeleteDirectory(CEnumerationCtxBase* context, const std::u16string& path, const std::u16string& name) override;
    int OnDeleteFile(CEnumerationCtxBase* context, const std::u16string& path, const std::u16string& name) override;

    static bool DefaultProgressCallback(void* context, int event, const TransferProgressRecord* record);
    static bool IsValidSerialNumber(const std::u16string& serialNumber);

private:
    bool Start(bool import, const std::u16string& source, const std::u16string& destination,
               const std::u16string& stage, TransferProgressCallback callback, void* context);
    void Run(bool import);
    int TransferTree();
    int CopyOneFile(const std::u16string& source, const std::u16string& destination);
    int CopyData(FileHandle source, FileHandle destination);
    int MergeIntoStage(const std::u16string& destination, const std::u16string& stage);
    int MergeTree(const std::u16string& folder, const std::u16string& destination);
    int MergeFile(const std::u16string& source, const std::u16string& destination);
    int CommitStage(bool keepBackup);
    // Old destination to backup, stage to destination; moves the old destination back when the
    // second step fails.
    int SwapStageIn(const std::u16string& stage, const std::u16string& backup);
    int CompleteInterruptedCommit();
    void DiscardStage(bool deleteIt);
    int RemoveStaleStage();
    // The default stages ("<destination>_Stage_<time>") of earlier runs that never committed.
    int RemoveStaleDefaultStages();
    int DeleteTree(const std::u16string& folder);
    bool NotifyProgress(int event);
    void ReportFinished(int result);
    void SetPaths(const std::u16string& source, const std::u16string& destination);
    TemplateValues Values() const { return {sourceRoot_, destRoot_, serialNumber_}; }

    RemoteApiLibrary library_;
    TransferProgressRecord record_{};
    const TransferRule* folderRules_ = nullptr;
    const TransferRule* fileRules_ = nullptr;
    const TransferRule* mergeFolderRules_ = nullptr;
    const TransferRule* mergeFileRules_ = nullptr;
    bool merge_ = false;
    std::u16string serialNumber_;
    AbstractFileOpAdapter* source_ = nullptr;
    AbstractFileOpAdapter* destination_ = nullptr;
    CFileOpAdapterImpl_PC pcAdapter_;
    CFileOpAdapterImpl_CE ceAdapter_;
    AbstractFileOpAdapter* pcSide_ = &pcAdapter_;
    AbstractFileOpAdapter* handheldSide_ = &ceAdapter_;
    std::u16string sourceFolder_;
    std::u16string stage_;
    bool defaultStage_ = false;
    DWORD failureError_ = 0;
    std::u16string destinationFolder_;
    std::u16string sourceRoot_;
    std::u16string destRoot_;
    TransferProgressCallback callback_ = nullptr;
    void* context_ = nullptr;
    std::atomic<bool> running_{false};
    std::thread worker_;
};

} // namespace transfer
