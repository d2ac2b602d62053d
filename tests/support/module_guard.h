#pragma once

// Takes one factory of a module away for the guard's life, as if the module's file were missing
// (the test programs link every module's code and hand its factories to the loader).

#include "utils/on_demand_module.h"

namespace test {

class WithoutModule {
public:
    WithoutModule(const char* name, const char* symbol)
        : _name(name), _symbol(symbol), _linked(OnDemandModule::resolve(name, symbol).function)
    {
        OnDemandModule::provide(name, symbol, nullptr);
    }
    ~WithoutModule() { OnDemandModule::provide(_name, _symbol, _linked); }
    WithoutModule(const WithoutModule&) = delete;
    WithoutModule& operator=(const WithoutModule&) = delete;

private:
    const char* _name;
    const char* _symbol;
    OnDemandModule::Function _linked;
};

} // namespace test
