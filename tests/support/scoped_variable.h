// Variables of the environment set for one scope (null unsets them); the old
// value comes back afterwards. SDL reads its own copy of the environment, so
// setenv() would not reach SDL's code; the C library and the libraries on it
// (locales, Tesseract) read the process's own.
#pragma once

#include <SDL3/SDL.h>

#include <cstdlib>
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

class ScopedProcessVariable {
  public:
    ScopedProcessVariable(const char *name, const char *value) : name_(name) {
        const char *old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedProcessVariable() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedProcessVariable(const ScopedProcessVariable &) = delete;
    ScopedProcessVariable &operator=(const ScopedProcessVariable &) = delete;

  private:
    const char *name_;
    std::string old_;
    bool had_ = false;
};
