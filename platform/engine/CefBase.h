// Foundation of the engine API: the shared reference-counted base, the
// intrusive reference pointer, UTF-16 strings and the small value types
// (window handle, rectangle, point) that every other engine header uses.
//
// Engine objects are reference counted across threads: the engine and the
// program both hold references to handlers, browsers and frames, and a
// reference may be dropped on any engine thread. Every interface derives from
// CefBaseRefCounted; an implementing class provides the counter once
// (IMPLEMENT_REFCOUNTING), even when it implements several interfaces.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

// A window of the window layer (its HWND): an X window id, 32 bits.
using CefWindowHandle = uint32_t;

// The base every engine interface derives from.
class CefBaseRefCounted {
public:
    virtual void AddRef() const = 0;
    // True when this call released the last reference (the object is gone).
    virtual bool Release() const = 0;
    virtual bool HasOneRef() const = 0;

protected:
    virtual ~CefBaseRefCounted() = default;
};

// Thread-safe counter used by IMPLEMENT_REFCOUNTING.
class CefRefCount {
public:
    void AddRef() const { m_count.fetch_add(1, std::memory_order_relaxed); }
    bool Release() const { return m_count.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    bool HasOneRef() const { return m_count.load(std::memory_order_acquire) == 1; }

private:
    mutable std::atomic<int> m_count { 0 };
};

// Implements the three counting operations once for a class, whatever number
// of engine interfaces it derives from. The object deletes itself when the
// last reference goes.
#define IMPLEMENT_REFCOUNTING(ClassName)                                                                     \
public:                                                                                                      \
    void AddRef() const override                                                                             \
    {                                                                                                        \
        m_refCount.AddRef();                                                                                 \
    }                                                                                                        \
    bool Release() const override                                                                            \
    {                                                                                                        \
        if (m_refCount.Release()) {                                                                          \
            delete static_cast<const ClassName*>(this);                                                      \
            return true;                                                                                     \
        }                                                                                                    \
        return false;                                                                                        \
    }                                                                                                        \
    bool HasOneRef() const override                                                                          \
    {                                                                                                        \
        return m_refCount.HasOneRef();                                                                       \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    CefRefCount m_refCount

// Intrusive reference pointer for engine objects. Copying adds a reference,
// destruction releases one; an empty pointer tests false.
template<class T> class CefRefPtr {
public:
    CefRefPtr() = default;
    CefRefPtr(std::nullptr_t) { }
    CefRefPtr(T* p)
        : m_ptr(p)
    {
        if (m_ptr)
            m_ptr->AddRef();
    }
    CefRefPtr(const CefRefPtr& other)
        : CefRefPtr(other.m_ptr)
    {
    }
    template<class U>
    CefRefPtr(const CefRefPtr<U>& other)
        : CefRefPtr(other.get())
    {
    }
    CefRefPtr(CefRefPtr&& other) noexcept
        : m_ptr(std::exchange(other.m_ptr, nullptr))
    {
    }
    ~CefRefPtr()
    {
        if (m_ptr)
            m_ptr->Release();
    }
    CefRefPtr& operator=(const CefRefPtr& other)
    {
        CefRefPtr(other).swap(*this);
        return *this;
    }
    CefRefPtr& operator=(CefRefPtr&& other) noexcept
    {
        CefRefPtr(std::move(other)).swap(*this);
        return *this;
    }
    CefRefPtr& operator=(T* p)
    {
        CefRefPtr(p).swap(*this);
        return *this;
    }
    void swap(CefRefPtr& other) noexcept { std::swap(m_ptr, other.m_ptr); }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    operator T*() const { return m_ptr; }

private:
    T* m_ptr = nullptr;
};

// UTF-16 text as it crosses the engine API. Built from and converted to
// UTF-8 (std::string, const char*) and wide text (std::wstring); invalid
// UTF-8 sequences become U+FFFD.
class CefString {
public:
    CefString() = default;
    CefString(const std::u16string& s)
        : m_str(s)
    {
    }
    CefString(std::u16string&& s)
        : m_str(std::move(s))
    {
    }
    CefString(const char16_t* s)
        : m_str(s ? s : u"")
    {
    }
    CefString(const std::string& utf8);
    CefString(const char* utf8);
    CefString(const std::wstring& wide);
    CefString(const wchar_t* wide);

    // UTF-8 form.
    std::string ToString() const;
    std::wstring ToWString() const;
    const std::u16string& ToString16() const { return m_str; }

    const char16_t* c_str() const { return m_str.c_str(); }
    size_t length() const { return m_str.length(); }
    size_t size() const { return m_str.size(); }
    bool empty() const { return m_str.empty(); }
    void clear() { m_str.clear(); }

    operator std::string() const { return ToString(); }
    operator std::u16string() const { return m_str; }

    friend bool operator==(const CefString& a, const CefString& b) { return a.m_str == b.m_str; }
    friend auto operator<=>(const CefString& a, const CefString& b) { return a.m_str <=> b.m_str; }

private:
    std::u16string m_str;
};

struct CefPoint {
    int x = 0;
    int y = 0;
};

struct CefSize {
    int width = 0;
    int height = 0;
};

struct CefRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Which process a process message comes from or goes to.
enum CefProcessId {
    PID_BROWSER = 0,
    PID_RENDERER = 1,
};
