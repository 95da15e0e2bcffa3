// Preloaded into the program by the tests: VD_FAULT=entropy takes away the system's random source,
// VD_FAULT=threads lets only the first thread start, VD_FAULT=small-box makes the machine's memory
// look like 512 MiB, so that the web process gets the smallest memory ceiling.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool fault(const char* name) {
  const char* wanted = std::getenv("VD_FAULT");
  return wanted && std::strcmp(wanted, name) == 0;
}

std::atomic<int> threads_started{0};

}  // namespace

extern "C" int getentropy(void* buffer, size_t length) {
  if (fault("entropy")) {
    errno = ENOSYS;
    return -1;
  }
  using Real = int (*)(void*, size_t);
  static auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getentropy"));
  return real(buffer, length);
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*body)(void*), void* arg) {
  if (fault("threads") && threads_started.fetch_add(1) >= 1) return EAGAIN;
  using Real = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_create"));
  return real(thread, attr, body, arg);
}

extern "C" long sysconf(int name) {
  using Real = long (*)(int);
  static auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "sysconf"));
  if (name == _SC_PHYS_PAGES && fault("small-box")) return (512L << 20) / real(_SC_PAGE_SIZE);
  return real(name);
}
