// The engine's callbacks for the folders and files met while transferring, merging and deleting.
#pragma once
#include <string>

namespace transfer {

// Lets the walk clients call the engine back without knowing its class. Each client passes itself,
// so the engine can read the destination folder it carries, and hands the int it gets back
// straight to the walk. Only pointers to the context are used here, so a forward declaration is
// enough, and EnumerationCtx.h can include this header.
class CEnumerationCtxBase;

class EnumerationStrategies {
public:
    virtual ~EnumerationStrategies() = default;
    virtual int OnTransferDirectory(CEnumerationCtxBase* context, const std::u16string& path,
                                    const std::u16string& name) = 0;
    virtual int OnTransferFile(CEnumerationCtxBase* context, const std::u16string& path, const std::u16string& name) = 0;
    virtual int OnMergeDirectory(CEnumerationCtxBase* context, const std::u16string& path,
                                 const std::u16string& name) = 0;
    virtual int OnMergeFile(CEnumerationCtxBase* context, const std::u16string& path, const std::u16string& name) = 0;
    virtual int OnDeleteDirectory(CEnumerationCtxBase* context, const std::u16string& path,
                                  const std::u16string& name) = 0;
    virtual int OnDeleteFile(CEnumerationCtxBase* context, const std::u16string& path, const std::u16string& name) = 0;
};

} // namespace transfer
