// A static registrar: registers one framework class's creator with the factory while the module loads.
#pragma once
#include "framework/FactoryClient.h"

#include <new>

template <typename T>
class ClassRegistrar {
public:
    ClassRegistrar() { QelRegisterInterfaceClient(T::kId, kQelRegisterCreator, &Create); }

    // One new, unstarted object without an instance name; null when memory runs out.
    static plat::HRESULT Create(QelObject** out) {
        if (out)
            *out = new (std::nothrow) T();
        return plat::S_OK;
    }
};
