/*
 * Wraps one boolean GSettings key through GIO's C API. The constructor checks the schema, the key
 * and its type before it creates the GSettings object, connects the key's changed signal and reads
 * the key once. The destructor disconnects the handler and releases what the constructor kept.
 * value reports a setting only when one is stored for the user or when it differs from the
 * schema's default.
 */
#include "Pexora/ui/PXGSettingsKey.h"

#include <gio/gio.h>

PXGSettingsKey::PXGSettingsKey(const std::string &schemaID, const std::string &key, std::function<void()> changed)
    : m_key(key), m_changed(std::move(changed))
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    // A null source leaves m_settings null, so isAvailable is false.
    if (!source)
        return;
    // Looked up first: GIO aborts the process when asked for a schema that is not installed.
    GSettingsSchema *schema = g_settings_schema_source_lookup(source, schemaID.c_str(), TRUE);
    if (!schema)
        return;
    if (g_settings_schema_has_key(schema, key.c_str())) {
        GSettingsSchemaKey *schemaKey = g_settings_schema_get_key(schema, key.c_str());
        if (g_variant_type_equal(g_settings_schema_key_get_value_type(schemaKey), G_VARIANT_TYPE_BOOLEAN)) {
            // The schema key is kept rather than released, because value needs its default later.
            m_schemaKey = schemaKey;
            GSettings *settings = g_settings_new_full(schema, nullptr, nullptr);
            m_settings = settings;
            const std::string signal = "changed::" + key;
            // The object's own address is the user data here, which is why copying is deleted.
            m_handler = g_signal_connect(settings, signal.c_str(), G_CALLBACK(&PXGSettingsKey::onChanged), this);
            // A key is watched from its first read on.
            (void)g_settings_get_boolean(settings, key.c_str());
        } else {
            g_settings_schema_key_unref(schemaKey);
        }
    }
    g_settings_schema_unref(schema);
}

PXGSettingsKey::~PXGSettingsKey()
{
    if (m_settings) {
        g_signal_handler_disconnect(m_settings, m_handler);
        g_object_unref(m_settings);
    }
    if (m_schemaKey)
        g_settings_schema_key_unref(static_cast<GSettingsSchemaKey *>(m_schemaKey));
}

std::optional<bool> PXGSettingsKey::value() const
{
    if (!m_settings)
        return std::nullopt;
    auto *settings = static_cast<GSettings *>(m_settings);
    const bool value = g_settings_get_boolean(settings, m_key.c_str());
    // A stored user value counts whatever it is. Otherwise the effective value counts only when it
    // differs from the schema default. For example, with a schema default of true, no user value
    // and a system default of false, the result is false.
    GVariant *user = g_settings_get_user_value(settings, m_key.c_str());
    if (user) {
        g_variant_unref(user);
        return value;
    }
    GVariant *schemaDefault = g_settings_schema_key_get_default_value(static_cast<GSettingsSchemaKey *>(m_schemaKey));
    const bool atSchemaDefault = g_variant_get_boolean(schemaDefault) == value;
    g_variant_unref(schemaDefault);
    return atSchemaDefault ? std::nullopt : std::optional<bool>(value);
}

// The settings and key arguments are ignored, because each handler serves exactly one key.
void PXGSettingsKey::onChanged(void *, const char *, void *self)
{
    auto *watch = static_cast<PXGSettingsKey *>(self);
    if (watch->m_changed)
        watch->m_changed();
}
