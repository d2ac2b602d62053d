#pragma once

// Hands the loader another factory for one module for the guard's life, and the linked one back
// after (the test programs link every module's code and hand its factories to the loader).

#include "utils/on_demand_module.h"

namespace test {

class ModuleFactoryGuard {
public:
    ModuleFactoryGuard(const char* name, const char* symbol, OnDemandModule::Function standIn)
        : _name(name), _symbol(symbol), _linked(OnDemandModule::resolve(name, symbol).function)
    {
        OnDemandModule::provide(name, symbol, standIn);
    }
    ~ModuleFactoryGuard() { OnDemandModule::provide(_name, _symbol, _linked); }
    ModuleFactoryGuard(const ModuleFactoryGuard&) = delete;
    ModuleFactoryGuard& operator=(const ModuleFactoryGuard&) = delete;

private:
    const char* _name;
    const char* _symbol;
    OnDemandModule::Function _linked;
};

// As if the module's file were missing.
class WithoutModule : public ModuleFactoryGuard {
public:
    WithoutModule(const char* name, const char* symbol) : ModuleFactoryGuard(name, symbol, nullptr) {}
};

} // namespace test
