// Pickers that tests answer in place of a person. Each picker (the file-open dialog, the folder
// picker) has one slot: while a responder is set in it, the picker calls the responder instead
// of showing itself, and takes its answer as the person's. Setting a null responder shows the
// real picker again.
#pragma once

#include <functional>
#include <utility>

template <class Signature> class CTestResponder {
public:
    void Set(std::function<Signature> respond) { m_respond = std::move(respond); }
    explicit operator bool() const { return static_cast<bool>(m_respond); }
    template <class... Args> decltype(auto) operator()(Args&&... args) const {
        return m_respond(std::forward<Args>(args)...);
    }

private:
    std::function<Signature> m_respond;
};
