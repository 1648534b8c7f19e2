/* The MSVC runtime symbols that Microsoft's static WebView2 loader calls and
 * that mingw-w64's runtime does not define, each doing what MSVC's does:
 * nothrow new and sized delete, libc++'s abort hook, the /GS stack cookie,
 * the control-flow-guard call dispatcher and thread-safe local statics. */

#include <windows.h>

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>

/* MSVC's decorated names contain '?' and '@': quoted for the assembler. */
#define MSVC_NAME(name) __asm__("\"" name "\"")

static __attribute__((noreturn)) void end_at_once(unsigned code) {
    __asm__ __volatile__("int $0x29" : : "c"(code) : "memory");
    __builtin_unreachable();
}

/* operator new(size_t, const std::nothrow_t&) and operator delete(void*, size_t):
 * the loader pairs these two only. */
void* msvc_new_nothrow(size_t size, const void* tag) MSVC_NAME("??2@YAPEAX_KAEBUnothrow_t@std@@@Z");
void* msvc_new_nothrow(size_t size, const void* tag) {
    (void)tag;
    return malloc(size != 0 ? size : 1);
}
void msvc_delete_sized(void* block, size_t size) MSVC_NAME("??3@YAXPEAX_K@Z");
void msvc_delete_sized(void* block, size_t size) {
    (void)size;
    free(block);
}
/* std::nothrow, an empty object. */
const char msvc_nothrow MSVC_NAME("?nothrow@std@@3Unothrow_t@1@B") = 0;

/* std::__libcpp_verbose_abort(const char*, ...): a broken libc++ assertion. */
void msvc_verbose_abort(const char* format, ...) MSVC_NAME("?__libcpp_verbose_abort@__Cr@std@@YAXPEBDZZ");
void msvc_verbose_abort(const char* format, ...) {
    (void)format;
    end_at_once(FAST_FAIL_FATAL_APP_EXIT);
}

/* The /GS stack cookie: MSVC's default value, replaced before main by a
 * per-process one, as MSVC's start-up code does. */
uintptr_t __security_cookie = 0x00002B992DDFA232ull;

void __security_check_cookie(uintptr_t cookie) {
    if (cookie != __security_cookie) end_at_once(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE);
}

__attribute__((constructor(101))) static void make_security_cookie(void) {
    LARGE_INTEGER counter;
    FILETIME now;
    QueryPerformanceCounter(&counter);
    GetSystemTimeAsFileTime(&now);
    uintptr_t cookie = (uintptr_t)counter.QuadPart;
    cookie ^= ((uintptr_t)now.dwHighDateTime << 32) | now.dwLowDateTime;
    cookie ^= (uintptr_t)GetCurrentThreadId() << 16;
    cookie ^= (uintptr_t)GetCurrentProcessId();
    cookie ^= (uintptr_t)&cookie;
    cookie &= 0x0000FFFFFFFFFFFFull;
    if (cookie == 0 || cookie == 0x00002B992DDFA232ull) cookie = 0x00002B992DDFA233ull;
    __security_cookie = cookie;
}

/* Control-flow guard: the loader calls through this pointer with the target
 * in RAX. Without guard checks it is a plain jump there. */
void vanto_guard_dispatch(void);
__asm__(".text\n\t.globl vanto_guard_dispatch\nvanto_guard_dispatch:\n\tjmp *%rax\n");
void (*__guard_dispatch_icall_fptr)(void) = vanto_guard_dispatch;

/* Thread-safe local statics, MSVC's protocol: a guard is 0 before its
 * initialisation, -1 while one thread runs it, and the epoch of its
 * completion afterwards. _Init_thread_epoch is per thread and read through
 * the TLS directory, so it lives in .tls; it stays at its first value here,
 * which only sends every check through _Init_thread_header. */
__asm__(".section .tls$,\"dw\"\n\t.globl _Init_thread_epoch\n\t.p2align 2\n"
        "_Init_thread_epoch:\n\t.long 0x80000000\n\t.text\n");

static SRWLOCK init_lock = SRWLOCK_INIT;
static CONDITION_VARIABLE init_done = CONDITION_VARIABLE_INIT;
static int completed_epoch = INT_MIN;

void _Init_thread_header(int* guard) {
    AcquireSRWLockExclusive(&init_lock);
    for (;;) {
        if (*guard == 0) {
            *guard = -1;
            break;
        }
        if (*guard != -1) break;
        SleepConditionVariableSRW(&init_done, &init_lock, INFINITE, 0);
    }
    ReleaseSRWLockExclusive(&init_lock);
}

void _Init_thread_footer(int* guard) {
    AcquireSRWLockExclusive(&init_lock);
    *guard = ++completed_epoch;
    ReleaseSRWLockExclusive(&init_lock);
    WakeAllConditionVariable(&init_done);
}
