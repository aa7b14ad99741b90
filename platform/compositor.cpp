/*
 * Asks the X server whether any client owns the compositing manager's selection, and answers false
 * as soon as a step towards that question fails. The xcb functions are looked up by name at run
 * time, so the included header supplies types and constants while the calls go through pointers.
 * Two round trips run in a fixed order, since the owner query needs the atom that the name query
 * returns.
 */
#include "compositor.h"

#include <QGuiApplication>
#include <dlfcn.h>
#include <string>
#include <xcb/xcb.h>

namespace tidewell {

bool HasCompositor() {
    auto* app = qGuiApp;
    if (!app)
        return false;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return false;
    // The xcb library is already loaded by the platform plugin; it is used only when it is.
    void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!xcb)
        return false;
    using InternAtom = xcb_intern_atom_cookie_t (*)(xcb_connection_t*, uint8_t, uint16_t, const char*);
    using InternReply =
        xcb_intern_atom_reply_t* (*)(xcb_connection_t*, xcb_intern_atom_cookie_t, xcb_generic_error_t**);
    using Owner = xcb_get_selection_owner_cookie_t (*)(xcb_connection_t*, xcb_atom_t);
    using OwnerReply =
        xcb_get_selection_owner_reply_t* (*)(xcb_connection_t*, xcb_get_selection_owner_cookie_t,
                                             xcb_generic_error_t**);
    auto internAtom = reinterpret_cast<InternAtom>(dlsym(xcb, "xcb_intern_atom"));
    auto internReply = reinterpret_cast<InternReply>(dlsym(xcb, "xcb_intern_atom_reply"));
    auto owner = reinterpret_cast<Owner>(dlsym(xcb, "xcb_get_selection_owner"));
    auto ownerReply = reinterpret_cast<OwnerReply>(dlsym(xcb, "xcb_get_selection_owner_reply"));
    bool running = false;
    if (internAtom && internReply && owner && ownerReply) {
        xcb_connection_t* c = x11->connection();
        // The final 0 is the screen number, so the answer is about screen 0 of the display.
        const std::string name = "_NET_WM_CM_S0";
        // The 1 asks for the atom only if it already exists: a name that nobody has interned comes
        // back as XCB_ATOM_NONE, not as a new atom.
        xcb_intern_atom_reply_t* atom =
            internReply(c, internAtom(c, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
        if (atom) {
            if (atom->atom != XCB_ATOM_NONE) {
                xcb_get_selection_owner_reply_t* reply = ownerReply(c, owner(c, atom->atom), nullptr);
                if (reply) {
                    running = reply->owner != XCB_WINDOW_NONE;
                    free(reply);
                }
            }
            free(atom);
        }
    }
    // A successful RTLD_NOLOAD open still takes a reference to the library; this gives it back
    // without unloading the plugin's copy.
    dlclose(xcb);
    return running;
}

} // namespace tidewell
