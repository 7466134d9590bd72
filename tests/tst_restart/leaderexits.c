/* A process whose first thread ends while another thread lives on: the
 * first thread shows as ended, the process (and every file it holds) does
 * not end until it is killed. */
#include <pthread.h>
#include <unistd.h>

static void *stay(void *unused)
{
    (void)unused;
    for (;;)
        pause();
    return 0;
}

int main(void)
{
    pthread_t thread;
    if (pthread_create(&thread, 0, stay, 0) != 0)
        return 1;
    pthread_exit(0);
}
