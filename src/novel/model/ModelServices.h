#pragma once
// What the novel model asks of the rest of the game, as interfaces.
//
// The model (the chapter player, the reading modes, the backlog) is plain
// C++: it knows no components, no advertising manager and no store. The
// few answers it needs come through these interfaces, injected when a
// player is made; tests and tools pass their own (an in-memory store, a
// fixed answer), and the game passes the real ones (GameServices.cpp: the
// advertising manager's answer, the scrambled preferences).

#include <string>
#include <string_view>

namespace oboro {

// Whether advertising has been switched off for good.
class IAdRemovalQuery {
public:
    virtual ~IAdRemovalQuery() = default;
    virtual bool IsAdvertisingRemoved() = 0;
};

// The keys the chapter player reads and writes (all scrambled in the game).
class IPreferenceStore {
public:
    virtual ~IPreferenceStore() = default;
    virtual void SetString(std::string_view key, std::string_view value) = 0;
    virtual void SetInt(std::string_view key, int value) = 0;
    virtual int GetInt(std::string_view key, int defaultValue) = 0;
    virtual bool HasKey(std::string_view key) = 0;
    virtual void DeleteKey(std::string_view key) = 0;
};

// The game's own answers: the advertising manager (or, without one, its
// saved record) and EncryptedPreferences. They live as long as the program.
IAdRemovalQuery& GameAdRemovalQuery();
IPreferenceStore& GamePreferenceStore();

}  // namespace oboro
