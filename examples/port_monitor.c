/*
 * port_monitor.c - a small printer-port monitor built on vkbcore, as a module of the stack
 * would write it.
 *
 * What it does: it keeps its settings in a private profile file, gives each of two printer
 * ports a worker thread of its own, and lets a timer on the main thread ask both workers
 * every 200 ms to poll their port. Each worker reports back to the main thread, which
 * prints one line per round. It also builds the SNMP address of the first port's printer.
 * After three rounds it ends cleanly: workers destroyed, files removed, library shut down.
 *
 * The three kinds of thread to keep apart while reading:
 *   - the main thread runs main(), the message loop, the timer callback OnTick and every
 *     call moved to the main context (ReportPoll);
 *   - each worker thread runs the calls moved to its context (PollPort) and its message
 *     handler (PortHandler), one at a time, from the library's own message loop;
 *   - no other thread runs any of this program's code.
 *
 * Build against the installed library:
 *   cc port_monitor.c $(pkg-config --cflags --libs vkbcore) -o port_monitor
 * Check that it loses nothing (port_monitor.expected holds what it prints):
 *   ./valgrind_check.sh ./port_monitor port_monitor.expected valgrind.supp
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#if defined(_WIN32)
#include <direct.h>
#include <process.h>
#endif

#include <vkbcore/vkbcore.h>

#define PORT_COUNT 2

/* A message of this program's own, sent to a worker: WM_APP + 1 is one of the numbers that
 * vkbcore.h leaves free for clients (the library's own two are WM_APP + 9 and + 10). */
#define MSG_PORT_HELLO (WM_APP + 1)

/* One monitored port. The records belong to main(), which makes them before the workers and
 * frees nothing until the workers are destroyed. A worker touches only its own record, and
 * only inside PollPort; the main thread reads a record only in ReportPoll, which the worker
 * queued after it had written it, so the two never touch a record at the same time. */
typedef struct PortMonitor {
    char name[32];  /* from the profile */
    DWORD worker;   /* the worker's context (its thread id) */
    UINT_PTR polls; /* written by the worker only */
    UINT_PTR lastRound;
} PortMonitor;

/* The whole program's state; the main thread's alone, apart from the records above. */
static PortMonitor Ports[PORT_COUNT];
static UINT_PTR Rounds = 0;       /* rounds to run, from the profile */
static UINT_PTR Interval = 0;     /* milliseconds between rounds, from the profile */
static UINT_PTR RoundsTicked = 0; /* rounds the timer has started */
static UINT_PTR Reports[16];      /* Reports[round]: workers that reported that round */
static UINT_PTR Timer = 0;        /* the armed timer's id, 0 while none is armed */

/* ---- Worker side ------------------------------------------------------------------------ */

static void SRVC_CALL ReportPoll(UINT_PTR port, UINT_PTR round);

/* Runs on the port's worker thread: a call moved there by OnTick. The two values are the
 * port's record and the round, passed through the library untouched. */
static void SRVC_CALL PollPort(UINT_PTR port, UINT_PTR round) {
    PortMonitor* monitor = (PortMonitor*)port;
    /* A real monitor would query the printer here; this is the worker's to block on, and
     * the main thread's loop goes on meanwhile. */
    monitor->polls += 1;
    monitor->lastRound = round;
    /* Tell the main thread. The call is queued for it and this returns at once; the library
     * owns the queued call until it has run. */
    if (AuSrvcYieldToMain(ReportPoll, port, round) != SRVC_OK) {
        fprintf(stderr, "worker of %s cannot reach the main thread\n", monitor->name);
    }
}

/* Runs on the worker's thread for the messages that reach its window (not the library's
 * own). A nonzero result answers the message; 0 leaves it to the default procedure. */
static LRESULT SRVC_CALL PortHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)window;
    (void)lParam;
    if (message == MSG_PORT_HELLO) {
        /* Sent by main(): the sender waits until this returns. */
        PortMonitor* monitor = (PortMonitor*)wParam;
        DWORD self = 0;
        AuSrvcGetContext(&self);
        printf("worker for %s is %s\n", monitor->name,
               self == monitor->worker ? "running on its own thread" : "on the wrong thread");
        return 1;
    }
    return 0;
}

/* ---- Main-thread side ------------------------------------------------------------------- */

static void SRVC_CALL OnTick(UINT_PTR timerId, UINT_PTR argument);

/* Arms the next round's timer on the calling thread (the main thread). Timers are one-shot:
 * each round arms the next. */
static int ArmTimer(void) {
    if (AuSrvcTimerStart(&Timer, (DWORD)Interval, OnTick, 0) != SRVC_OK) {
        Timer = 0;
        return 0;
    }
    return 1;
}

/* Runs on the main thread, from its message loop, once the interval has passed. The timer
 * is gone by now: its id may not be stopped again. */
static void SRVC_CALL OnTick(UINT_PTR timerId, UINT_PTR argument) {
    (void)timerId;
    (void)argument;
    Timer = 0;
    RoundsTicked += 1;
    for (int index = 0; index < PORT_COUNT; ++index) {
        /* By instance: the record's address is the instance each port was bound with. The
         * call runs later on that port's worker; SRVC_OK says only that it was queued. */
        UINT_PTR instance = (UINT_PTR)&Ports[index];
        if (AuSrvcChangeContextByInstance(instance, PollPort, instance, RoundsTicked) != SRVC_OK) {
            fprintf(stderr, "cannot reach the worker of %s\n", Ports[index].name);
            PostQuitMessage(1);
            return;
        }
    }
    if (RoundsTicked < Rounds && !ArmTimer()) {
        fprintf(stderr, "cannot arm the timer\n");
        PostQuitMessage(1);
    }
}

/* Runs on the main thread: a call queued by a worker's PollPort. Once both workers have
 * reported a round, prints it; after the last round, ends the main loop. */
static void SRVC_CALL ReportPoll(UINT_PTR port, UINT_PTR round) {
    (void)port;
    if (round >= sizeof(Reports) / sizeof(Reports[0]) || ++Reports[round] < PORT_COUNT) {
        return;
    }
    printf("round %lu:", (unsigned long)round);
    for (int index = 0; index < PORT_COUNT; ++index) {
        printf("%s port %s polled %lu time(s)", index == 0 ? "" : ",", Ports[index].name,
               (unsigned long)Ports[index].polls);
    }
    printf("\n");
    if (round == Rounds) {
        PostQuitMessage(0);
    }
}

/* ---- Set-up and the end ----------------------------------------------------------------- */

/* Writes the settings a deployment would ship, then reads them back as the monitor does at
 * every start. The texts are copied into the program's own buffers: nothing returned by the
 * library points into its memory. */
static int LoadSettings(const char* profile) {
    AuSrvcWritePrivateProfileInt("Monitor", "Rounds", 3, profile);
    AuSrvcWritePrivateProfileInt("Monitor", "IntervalMs", 200, profile);
    AuSrvcWritePrivateProfileString("Port1", "Name", "LPT1:", profile);
    AuSrvcWritePrivateProfileString("Port1", "Printer", "192.168.1.20", profile);
    AuSrvcWritePrivateProfileString("Port2", "Name", "USB001", profile);

    Rounds = (UINT_PTR)AuSrvcGetPrivateProfileInt("Monitor", "Rounds", 1, profile);
    Interval = (UINT_PTR)AuSrvcGetPrivateProfileInt("Monitor", "IntervalMs", 1000, profile);
    for (int index = 0; index < PORT_COUNT; ++index) {
        /* The Ex/Cf reads build "Port1", "Port2" from a base and a number ("%s%02d" would
         * give "Port01"), so the section name is built here. */
        char section[16];
        snprintf(section, sizeof(section), "Port%d", index + 1);
        AuSrvcGetPrivateProfileString(section, "Name", "", Ports[index].name,
                                      sizeof(Ports[index].name), profile);
    }
    printf("settings: %lu rounds every %lu ms, ports %s and %s\n", (unsigned long)Rounds,
           (unsigned long)Interval, Ports[0].name, Ports[1].name);
    return Rounds > 0 && Rounds < sizeof(Reports) / sizeof(Reports[0]) && Ports[0].name[0] &&
           Ports[1].name[0];
}

/* The SNMP agent's address of the printer behind port 1: an Auaddr for UDP port 161. The
 * records are this function's; the library only fills in the one it is given. */
static void ShowSnmpAddress(const char* profile) {
    char host[32];
    AuSrvcGetPrivateProfileString("Port1", "Printer", "", host, sizeof(host), profile);
    unsigned a, b, c, d;
    if (sscanf(host, "%u.%u.%u.%u", &a, &b, &c, &d) != 4) {
        return;
    }
    Auaddr printer;
    memset(&printer, 0, sizeof(printer));
    printer.addr1.family = SRVC_AF_INET; /* the family is in host order */
    /* The IPv4 address sits where a socket address has it, right after the port, in
     * network byte order: the first four bytes of portName. */
    printer.addr1.portName[0] = (CHAR)a;
    printer.addr1.portName[1] = (CHAR)b;
    printer.addr1.portName[2] = (CHAR)c;
    printer.addr1.portName[3] = (CHAR)d;
    Auaddr agent;
    if (AuSrvcMakeAddrByService(SRVC_SOCK_DGRAM, SRVC_SERVICE_SNMP, &printer, &agent) != SRVC_OK) {
        return;
    }
    printf("SNMP agent of %s: protocol %u (UDP), port %u\n", host, (unsigned)agent.protocol,
           (unsigned)AuSrvcChgWordN2H(agent.addr1.port));
}

/* A new directory of this program's own for its profile, in the system's temporary
 * directory. */
static int MakeProfileDirectory(char* directory, size_t size) {
#if defined(_WIN32)
    const char* base = getenv("TEMP");
    snprintf(directory, size, "%s\\port-monitor-%d", base != NULL ? base : ".", _getpid());
    return _mkdir(directory) == 0;
#else
    const char* base = getenv("TMPDIR");
    snprintf(directory, size, "%s/port-monitor-XXXXXX", base != NULL ? base : "/tmp");
    return mkdtemp(directory) != NULL;
#endif
}

/* Removes the profile and the lock file that the stand-in's writes keep beside it. */
static void RemoveProfile(const char* directory, const char* profile) {
    char lock[MAX_PATH + 8];
    unlink(profile);
    if (snprintf(lock, sizeof(lock), "%s.lock", profile) < (int)sizeof(lock)) {
        unlink(lock);
    }
    rmdir(directory);
}

int main(void) {
    /* The main thread: start-up makes its service window here, so that workers can queue
     * calls to it with AuSrvcYieldToMain. Workers and timers would work without it. */
    if (AuSrvcStartup() != SRVC_OK) {
        fprintf(stderr, "start-up failed\n");
        return 1;
    }

    /* A private profile in a directory of its own. */
    char directory[MAX_PATH - 16];
    if (!MakeProfileDirectory(directory, sizeof(directory))) {
        AuSrvcShutdown();
        return 1;
    }
    char profile[MAX_PATH];
    snprintf(profile, sizeof(profile), "%s%cmonitor.ini", directory, VKB_PATH_SEPARATOR);
    int status = 1;
    int started = 0;
    if (!LoadSettings(profile)) {
        fprintf(stderr, "bad settings\n");
        goto end;
    }
    ShowSnmpAddress(profile);

    /* One worker per port. Each call blocks until its worker is ready; from then on the
     * worker is ours until AuSrvcThreadDestroy. The instance is the port's record: calls by
     * instance reach the worker it is bound to, for good. */
    for (int index = 0; index < PORT_COUNT; ++index) {
        HWND window = NULL; /* the worker's service window: the library's, never destroyed here */
        if (AuSrvcThreadCreate(&Ports[index].worker, &window, PortHandler) != SRVC_OK) {
            fprintf(stderr, "no worker for %s\n", Ports[index].name);
            goto end;
        }
        started = index + 1;
        if (AuSrvcBindInstanceToContext((UINT_PTR)&Ports[index], Ports[index].worker) != SRVC_OK) {
            goto end;
        }
        /* Blocks until the worker's handler has answered, on the worker's thread. */
        AuSrvcSendMessage(Ports[index].worker, MSG_PORT_HELLO, (WPARAM)&Ports[index], 0);
    }

    /* The main loop: timer callbacks and calls moved to the main context run only from
     * here, inside DispatchMessageA. ReportPoll ends it after the last round. */
    if (!ArmTimer()) {
        goto end;
    }
    MSG msg;
    int loop;
    while ((loop = GetMessageA(&msg, NULL, 0, 0)) > 0) {
        DispatchMessageA(&msg);
    }
    status = loop == 0 ? (int)msg.wParam : 1;

end:
    /* The clean end, in the order that unloading the library needs: no timer armed, no
     * worker left. A destroy waits until the worker has run what was queued for it and has
     * ended; it is a no-op for a worker that never started. */
    if (Timer != 0) {
        AuSrvcTimerStop(Timer);
    }
    for (int index = 0; index < started; ++index) {
        AuSrvcThreadDestroy(Ports[index].worker);
    }
    if (started == PORT_COUNT) {
        printf("workers ended after %lu and %lu polls\n", (unsigned long)Ports[0].polls,
               (unsigned long)Ports[1].polls);
    }
    RemoveProfile(directory, profile);
    AuSrvcShutdown(); /* on the thread of the start-up, which owns the main window */
    printf("monitor ended\n");
    return status;
}
