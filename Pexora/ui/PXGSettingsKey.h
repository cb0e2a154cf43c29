#pragma once

#include <functional>
#include <optional>
#include <string>

// One boolean key of GNOME's settings (GSettings), read and watched through GIO. The key counts
// only when somebody set it: the user, or the administrator's defaults; a key at its schema's own
// default says nothing. Changes arrive through the GLib main loop that Qt's event loop runs on
// this platform. Main thread.
class PXGSettingsKey
{
public:
    // Nothing is read when the schema or the key is not installed, or the key is not a boolean.
    PXGSettingsKey(const std::string &schema, const std::string &key, std::function<void()> changed);
    ~PXGSettingsKey();
    PXGSettingsKey(const PXGSettingsKey &) = delete;
    PXGSettingsKey &operator=(const PXGSettingsKey &) = delete;

    bool isAvailable() const { return m_settings != nullptr; }
    std::optional<bool> value() const;

private:
    static void onChanged(void *settings, const char *key, void *self);

    std::string m_key;
    std::function<void()> m_changed;
    void *m_settings = nullptr;    // GSettings
    void *m_schemaKey = nullptr;   // GSettingsSchemaKey
    unsigned long m_handler = 0;
};
