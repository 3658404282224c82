// Sets a variable of SDL's environment for one scope (null unsets it); the old
// value comes back afterwards. SDL reads its own copy of the environment, so
// setenv() would not reach the code under test.
#pragma once

#include <SDL3/SDL.h>

#include <string>

class ScopedVariable {
  public:
    ScopedVariable(const char *name, const char *value) : name_(name) {
        SDL_Environment *environment = SDL_GetEnvironment();
        const char *old = SDL_GetEnvironmentVariable(environment, name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value != nullptr)
            SDL_SetEnvironmentVariable(environment, name, value, true);
        else
            SDL_UnsetEnvironmentVariable(environment, name);
    }
    ~ScopedVariable() {
        if (had_)
            SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name_, old_.c_str(), true);
        else
            SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name_);
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

  private:
    const char *name_;
    std::string old_;
    bool had_ = false;
};
