// The modules of the main program, each named by one code character (the main window's module
// stack keeps them as a string).
#pragma once

namespace korv {

// The module codes.
enum class ModuleCode : char {
    Accounts = '<',
    Billing = '=',
    Security = '>',
    History = '?',
    Configuration = 'B',
};

inline constexpr ModuleCode kAllModules[] = {ModuleCode::Accounts, ModuleCode::Billing, ModuleCode::Security,
                                             ModuleCode::History, ModuleCode::Configuration};

// The module of a code character, false for any other character.
bool ModuleOfCode(char c, ModuleCode* module);

} // namespace korv
