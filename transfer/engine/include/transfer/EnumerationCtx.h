// The clients the engine hands to a walk: each forwards what it meets to the engine's operation
// for its kind of walk, with the destination folder that belongs to the folder being listed.
#pragma once
#include "transfer/AbstractEnumerationClient.h"
#include "transfer/EnumerationStrategies.h"

namespace transfer {

class CEnumerationCtxBase : public AbstractEnumerationClient {
public:
    CEnumerationCtxBase(EnumerationStrategies* engine, std::u16string destination)
        : engine_(engine), destination_(std::move(destination)) {}
    const std::u16string& Destination() const { return destination_; }

protected:
    EnumerationStrategies* engine_;
    std::u16string destination_;
};

class CTransferCtx : public CEnumerationCtxBase {
public:
    using CEnumerationCtxBase::CEnumerationCtxBase;
    int OnDirectory(const std::u16string& path, const std::u16string& name) override {
        return engine_->OnTransferDirectory(this, path, name);
    }
    int OnFile(const std::u16string& path, const std::u16string& name) override {
        return engine_->OnTransferFile(this, path, name);
    }
};

class CMergeCtx : public CEnumerationCtxBase {
public:
    using CEnumerationCtxBase::CEnumerationCtxBase;
    int OnDirectory(const std::u16string& path, const std::u16string& name) override {
        return engine_->OnMergeDirectory(this, path, name);
    }
    int OnFile(const std::u16string& path, const std::u16string& name) override {
        return engine_->OnMergeFile(this, path, name);
    }
};

class CDeleteCtx : public CEnumerationCtxBase {
public:
    using CEnumerationCtxBase::CEnumerationCtxBase;
    int OnDirectory(const std::u16string& path, const std::u16string& name) override {
        return engine_->OnDeleteDirectory(this, path, name);
    }
    int OnFile(const std::u16string& path, const std::u16string& name) override {
        return engine_->OnDeleteFile(this, path, name);
    }
};

} // namespace transfer
