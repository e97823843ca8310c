/*
 * xdnd-drop: drops files on one X window the way a file manager does, as an XDND source
 * offering text/uri-list. Lets tests reach a program's real drop path (under Wine, XDND is
 * what turns into WM_DROPFILES) without a mouse or a window manager.
 *
 *   xdnd-drop --window XID [--timeout-ms N] FILE...
 *
 * Exit status: 0 when the target finished the drop, 1 on a usage error, 2 when the target
 * refused, never answered in time, or the X server reported an error.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { EXIT_USAGE = 1, EXIT_DROP_FAILED = 2 };

/* The newest protocol version this source speaks. */
static const long kSourceVersion = 5;

struct Atoms {
    Atom aware, enter, position, status, leave, drop, finished;
    Atom selection, action_copy, uri_list, targets, timestamp_probe;
};

struct DropSession {
    Display* display;
    Window source;
    Window target;
    long version;   /* agreed with the target: the lower of both */
    Time timestamp; /* of the selection ownership and every time-stamped message */
    struct Atoms atoms;
    const char* uri_list;
    size_t uri_list_length;
    long long deadline_ms;
};

static void fail(const char* format, ...) {
    va_list args;
    fputs("xdnd-drop: ", stderr);
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    exit(EXIT_DROP_FAILED);
}

/* A bad window id or a vanished target shows up here; the default handler's report names no
 * cause a test log reader would recognise. */
static int report_x_error(Display* display, XErrorEvent* error) {
    (void)display;
    fail("X error %d on request %d (resource 0x%lx)", error->error_code, error->request_code,
         error->resourceid);
    return 0;
}

static long long now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* RFC 3986: everything but unreserved characters and the path separator is escaped, so
 * spaces and multi-byte names survive the trip. */
static char* append_escaped(char* out, const char* text) {
    static const char hex[] = "0123456789ABCDEF";
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') ||
            *p == '-' || *p == '.' || *p == '_' || *p == '~' || *p == '/') {
            *out++ = (char)*p;
        } else {
            *out++ = '%';
            *out++ = hex[*p >> 4];
            *out++ = hex[*p & 0x0F];
        }
    }
    return out;
}

/* text/uri-list (RFC 2483): one URI per line, each line ended by CR LF. Relative paths are
 * taken from the working directory because a URI carries only absolute ones. */
static char* build_uri_list(char** paths, int count, size_t* length) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) fail("cannot read the working directory: %s", strerror(errno));

    size_t capacity = 1;
    for (int i = 0; i < count; ++i)
        capacity += strlen("file://") + 3 * (strlen(cwd) + 1 + strlen(paths[i])) + 2;
    char* list = malloc(capacity);
    if (!list) fail("out of memory");

    char* out = list;
    for (int i = 0; i < count; ++i) {
        memcpy(out, "file://", strlen("file://"));
        out += strlen("file://");
        if (paths[i][0] != '/') {
            out = append_escaped(out, cwd);
            *out++ = '/';
        }
        out = append_escaped(out, paths[i]);
        *out++ = '\r';
        *out++ = '\n';
    }
    *out = '\0';
    *length = (size_t)(out - list);
    return list;
}

/* The server's current time, read from the PropertyNotify of a no-op property change: the
 * selection must be owned from a real timestamp for the target's conversion to be honoured. */
static Time read_server_time(struct DropSession* session) {
    XChangeProperty(session->display, session->source, session->atoms.timestamp_probe, XA_STRING, 8,
                    PropModeAppend, NULL, 0);
    XEvent event;
    XWindowEvent(session->display, session->source, PropertyChangeMask, &event);
    return event.xproperty.time;
}

static void send_to_target(struct DropSession* session, Atom type, long l1, long l2, long l3,
                           long l4) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.display = session->display;
    event.xclient.window = session->target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)session->source;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(session->display, session->target, False, NoEventMask, &event);
    XFlush(session->display);
}

static void answer_selection_request(struct DropSession* session,
                                     const XSelectionRequestEvent* request) {
    XEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request->display;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.time = request->time;
    /* Requestors from before ICCCM 2 name no property and expect the target's name. */
    Atom property = request->property != None ? request->property : request->target;
    reply.xselection.property = None;

    if (request->selection == session->atoms.selection) {
        if (request->target == session->atoms.uri_list) {
            XChangeProperty(session->display, request->requestor, property, session->atoms.uri_list,
                            8, PropModeReplace, (const unsigned char*)session->uri_list,
                            (int)session->uri_list_length);
            reply.xselection.property = property;
        } else if (request->target == session->atoms.targets) {
            Atom offered[] = {session->atoms.targets, session->atoms.uri_list};
            XChangeProperty(session->display, request->requestor, property, XA_ATOM, 32,
                            PropModeReplace, (const unsigned char*)offered, 2);
            reply.xselection.property = property;
        }
    }
    XSendEvent(session->display, request->requestor, False, NoEventMask, &reply);
    XFlush(session->display);
}

/* Waits for the target's next message of `type`, answering selection requests meanwhile:
 * a target may fetch the data as early as on XdndEnter. False when the deadline passes. */
static int wait_for_message(struct DropSession* session, Atom type, XClientMessageEvent* message) {
    for (;;) {
        while (XPending(session->display)) {
            XEvent event;
            XNextEvent(session->display, &event);
            if (event.type == SelectionRequest) {
                answer_selection_request(session, &event.xselectionrequest);
            } else if (event.type == ClientMessage && event.xclient.message_type == type &&
                       (Window)event.xclient.data.l[0] == session->target) {
                *message = event.xclient;
                return 1;
            }
        }
        long long left = session->deadline_ms - now_ms();
        if (left <= 0) return 0;
        struct pollfd connection = {ConnectionNumber(session->display), POLLIN, 0};
        poll(&connection, 1, (int)left);
    }
}

static long read_target_version(struct DropSession* session) {
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* value = NULL;
    XGetWindowProperty(session->display, session->target, session->atoms.aware, 0, 1, False,
                       XA_ATOM, &type, &format, &count, &remaining, &value);
    long version = (type == XA_ATOM && format == 32 && count == 1) ? *(long*)value : -1;
    if (value) XFree(value);
    if (version < 0) fail("window 0x%lx does not accept drops (no XdndAware)", session->target);
    return version < kSourceVersion ? version : kSourceVersion;
}

/* Root coordinates of the target's centre: a point that lies inside it whatever its size. */
static long centre_in_root(struct DropSession* session) {
    XWindowAttributes attributes;
    XGetWindowAttributes(session->display, session->target, &attributes);
    int x, y;
    Window child;
    XTranslateCoordinates(session->display, session->target, attributes.root, attributes.width / 2,
                          attributes.height / 2, &x, &y, &child);
    return ((long)x << 16) | (y & 0xFFFF);
}

static void drop(struct DropSession* session) {
    session->version = read_target_version(session);
    session->timestamp = read_server_time(session);
    XSetSelectionOwner(session->display, session->atoms.selection, session->source,
                       session->timestamp);
    if (XGetSelectionOwner(session->display, session->atoms.selection) != session->source)
        fail("could not take the XdndSelection");

    /* One type only: it fits the message, so no XdndTypeList property is needed. */
    send_to_target(session, session->atoms.enter, session->version << 24,
                   (long)session->atoms.uri_list, None, None);
    send_to_target(session, session->atoms.position, 0, centre_in_root(session),
                   (long)session->timestamp, (long)session->atoms.action_copy);

    XClientMessageEvent status;
    if (!wait_for_message(session, session->atoms.status, &status)) {
        send_to_target(session, session->atoms.leave, 0, 0, 0, 0);
        fail("window 0x%lx did not answer the drag in time", session->target);
    }
    if (!(status.data.l[1] & 1)) {
        send_to_target(session, session->atoms.leave, 0, 0, 0, 0);
        fail("window 0x%lx refused the drop", session->target);
    }

    send_to_target(session, session->atoms.drop, 0, (long)session->timestamp, 0, 0);
    XClientMessageEvent finished;
    if (!wait_for_message(session, session->atoms.finished, &finished))
        fail("window 0x%lx did not finish the drop in time", session->target);
    /* Only version 5 targets say whether they took the drop. */
    if (session->version >= 5 && !(finished.data.l[1] & 1))
        fail("window 0x%lx finished the drop without taking it", session->target);
}

static void usage(void) {
    fputs("usage: xdnd-drop --window XID [--timeout-ms N] FILE...\n", stderr);
    exit(EXIT_USAGE);
}

static unsigned long parse_number(const char* text) {
    char* end;
    errno = 0;
    unsigned long value = strtoul(text, &end, 0);
    if (errno || end == text || *end) usage();
    return value;
}

int main(int argc, char** argv) {
    Window target = None;
    long long timeout_ms = 5000;
    int first_file = argc;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--window") == 0 && i + 1 < argc) {
            target = (Window)parse_number(argv[++i]);
        } else if (strcmp(argv[i], "--timeout-ms") == 0 && i + 1 < argc) {
            timeout_ms = (long long)parse_number(argv[++i]);
        } else if (strcmp(argv[i], "--") == 0) {
            first_file = i + 1;
            break;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            usage();
        } else {
            first_file = i;
            break;
        }
    }
    if (target == None || first_file >= argc) usage();

    struct DropSession session;
    memset(&session, 0, sizeof session);
    session.deadline_ms = now_ms() + timeout_ms;
    session.target = target;
    session.display = XOpenDisplay(NULL);
    if (!session.display) fail("cannot open display \"%s\"", XDisplayName(NULL));
    XSetErrorHandler(report_x_error);

    session.uri_list =
        build_uri_list(argv + first_file, argc - first_file, &session.uri_list_length);
    /* Larger data would need the INCR transfer, which no file list of a test comes near. */
    if (session.uri_list_length > (size_t)XMaxRequestSize(session.display) * 4 - 64)
        fail("the file list is too long for one selection transfer");

    struct Atoms* atoms = &session.atoms;
    atoms->aware = XInternAtom(session.display, "XdndAware", False);
    atoms->enter = XInternAtom(session.display, "XdndEnter", False);
    atoms->position = XInternAtom(session.display, "XdndPosition", False);
    atoms->status = XInternAtom(session.display, "XdndStatus", False);
    atoms->leave = XInternAtom(session.display, "XdndLeave", False);
    atoms->drop = XInternAtom(session.display, "XdndDrop", False);
    atoms->finished = XInternAtom(session.display, "XdndFinished", False);
    atoms->selection = XInternAtom(session.display, "XdndSelection", False);
    atoms->action_copy = XInternAtom(session.display, "XdndActionCopy", False);
    atoms->uri_list = XInternAtom(session.display, "text/uri-list", False);
    atoms->targets = XInternAtom(session.display, "TARGETS", False);
    atoms->timestamp_probe = XInternAtom(session.display, "XDND_DROP_TIMESTAMP", False);

    XSetWindowAttributes attributes;
    attributes.event_mask = PropertyChangeMask;
    session.source = XCreateWindow(session.display, DefaultRootWindow(session.display), 0, 0, 1, 1,
                                   0, 0, InputOnly, CopyFromParent, CWEventMask, &attributes);

    drop(&session);

    XDestroyWindow(session.display, session.source);
    XCloseDisplay(session.display);
    free((void*)session.uri_list);
    return 0;
}
