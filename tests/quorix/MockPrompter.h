#pragma once

#include <QString>

#include <dlfcn.h>

// The desktop's password prompter as a script: gcr's mock prompter (shipped in libgcr-base-3, which
// gnome-keyring itself depends on) answers the prompts gnome-keyring shows, one expectation per
// prompt. It runs on a thread of its own on the session bus; gnome-keyring-daemon uses it when
// started with GNOME_KEYRING_TEST_PROMPTER set to its bus name. Loaded at run time because the
// library ships no header for it.
class MockPrompter
{
public:
    MockPrompter()
    {
        m_library = dlopen("libgcr-base-3.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!m_library) {
            m_error = QString::fromLocal8Bit(dlerror());
            return;
        }
        m_start = symbol<StartFn>("gcr_mock_prompter_start");
        m_stop = symbol<VoidFn>("gcr_mock_prompter_stop");
        m_passwordOk = symbol<PasswordOkFn>("gcr_mock_prompter_expect_password_ok");
        m_passwordCancel = symbol<VoidFn>("gcr_mock_prompter_expect_password_cancel");
        m_isExpecting = symbol<BoolFn>("gcr_mock_prompter_is_expecting");
        m_setDelay = symbol<DelayFn>("gcr_mock_prompter_set_delay_msec");
        if (!m_start || !m_stop || !m_passwordOk || !m_passwordCancel || !m_isExpecting || !m_setDelay) {
            m_error = QStringLiteral("libgcr-base-3 has no mock prompter");
            return;
        }
        const char *name = m_start();
        if (!name) {
            m_error = QStringLiteral("the mock prompter did not start");
            return;
        }
        m_busName = QString::fromUtf8(name);
    }
    ~MockPrompter()
    {
        if (!m_busName.isEmpty())
            m_stop();
        // The library stays loaded: its thread's last callbacks may still be in it.
    }
    MockPrompter(const MockPrompter &) = delete;
    MockPrompter &operator=(const MockPrompter &) = delete;

    bool isValid() const { return !m_busName.isEmpty(); }
    QString errorString() const { return m_error; }
    QString busName() const { return m_busName; }

    // The next prompt is answered with this password (a new keyring's, or an unlock's).
    void expectPasswordOk(const char *password) { m_passwordOk(password, nullptr); }
    // The next prompt is cancelled, as a person who declines it.
    void expectPasswordCancel() { m_passwordCancel(); }
    // Whether some expected prompt has not come yet.
    bool isExpecting() const { return m_isExpecting() != 0; }
    // How long each answer takes, as a person typing.
    void setDelayMs(unsigned delay) { m_setDelay(delay); }

private:
    using StartFn = const char *(*)();
    using VoidFn = void (*)();
    using PasswordOkFn = void (*)(const char *, const char *, ...);
    using BoolFn = int (*)();
    using DelayFn = void (*)(unsigned);

    template <typename Fn>
    Fn symbol(const char *name)
    {
        return reinterpret_cast<Fn>(dlsym(m_library, name));
    }

    void *m_library = nullptr;
    QString m_error;
    QString m_busName;
    StartFn m_start = nullptr;
    VoidFn m_stop = nullptr;
    PasswordOkFn m_passwordOk = nullptr;
    VoidFn m_passwordCancel = nullptr;
    BoolFn m_isExpecting = nullptr;
    DelayFn m_setDelay = nullptr;
};
