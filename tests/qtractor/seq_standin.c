/* A stand-in for the ALSA sequencer, for Qtractor on a machine without one
 * (no /dev/snd/seq): loaded with LD_PRELOAD, it answers the sequencer calls
 * that would reach the kernel, so Qtractor's engine starts; no MIDI flows.
 * The accessors of the opaque info records stay the real library's, which
 * this file calls to fill them. Built by the test harness with gcc alone, so
 * the types are opaque pointers and no ALSA headers are needed. */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <poll.h>
#include <unistd.h>

typedef struct seq {
  int pipe[2]; /* a descriptor to poll that never becomes readable */
  int nextPort;
} seq_t;

enum { kClientId = 128 };

/* The real library's accessors. */
void snd_seq_client_info_set_client(void* info, int client);
void snd_seq_port_info_set_client(void* info, int client);
void snd_seq_port_info_set_port(void* info, int port);

int snd_seq_open(seq_t** handle, const char* name, int streams, int mode) {
  (void)name;
  (void)streams;
  (void)mode;
  seq_t* s = calloc(1, sizeof *s);
  if (!s) return -ENOMEM;
  if (pipe(s->pipe) != 0) {
    free(s);
    return -errno;
  }
  *handle = s;
  return 0;
}

int snd_seq_close(seq_t* s) {
  if (!s) return 0;
  close(s->pipe[0]);
  close(s->pipe[1]);
  free(s);
  return 0;
}

int snd_seq_client_id(seq_t* s) { return s ? kClientId : -EINVAL; }
int snd_seq_set_client_name(seq_t* s, const char* name) { (void)s; (void)name; return 0; }
int snd_seq_create_simple_port(seq_t* s, const char* name, unsigned caps, unsigned type) {
  (void)name;
  (void)caps;
  (void)type;
  return s->nextPort++;
}
int snd_seq_delete_simple_port(seq_t* s, int port) { (void)s; (void)port; return 0; }
int snd_seq_alloc_queue(seq_t* s) { (void)s; return 0; }
int snd_seq_free_queue(seq_t* s, int q) { (void)s; (void)q; return 0; }
int snd_seq_control_queue(seq_t* s, int q, int type, int value, void* ev) {
  (void)s; (void)q; (void)type; (void)value; (void)ev;
  return 0;
}
int snd_seq_drain_output(seq_t* s) { (void)s; return 0; }
int snd_seq_drop_input(seq_t* s) { (void)s; return 0; }
int snd_seq_drop_output(seq_t* s) { (void)s; return 0; }
int snd_seq_event_input(seq_t* s, void** ev) { (void)s; *ev = NULL; return -EAGAIN; }
int snd_seq_event_input_pending(seq_t* s, int fetch) { (void)s; (void)fetch; return 0; }
int snd_seq_event_output(seq_t* s, void* ev) { (void)s; (void)ev; return 0; }
int snd_seq_event_output_direct(seq_t* s, void* ev) { (void)s; (void)ev; return 0; }
int snd_seq_get_any_client_info(seq_t* s, int client, void* info) {
  (void)s;
  snd_seq_client_info_set_client(info, client);
  return client == kClientId ? 0 : -ENOENT;
}
int snd_seq_get_any_port_info(seq_t* s, int client, int port, void* info) {
  (void)s;
  snd_seq_port_info_set_client(info, client);
  snd_seq_port_info_set_port(info, port);
  return client == kClientId ? 0 : -ENOENT;
}
/* Must succeed: without it Qtractor drops its JACK client silently. */
int snd_seq_get_port_info(seq_t* s, int port, void* info) {
  (void)s;
  snd_seq_port_info_set_client(info, kClientId);
  snd_seq_port_info_set_port(info, port);
  return 0;
}
int snd_seq_set_port_info(seq_t* s, int port, void* info) { (void)s; (void)port; (void)info; return 0; }
int snd_seq_get_queue_status(seq_t* s, int q, void* status) { (void)s; (void)q; (void)status; return 0; }
int snd_seq_get_queue_tempo(seq_t* s, int q, void* tempo) { (void)s; (void)q; (void)tempo; return 0; }
int snd_seq_set_queue_tempo(seq_t* s, int q, void* tempo) { (void)s; (void)q; (void)tempo; return 0; }
int snd_seq_set_queue_timer(seq_t* s, int q, void* timer) { (void)s; (void)q; (void)timer; return 0; }
int snd_seq_poll_descriptors_count(seq_t* s, short events) { (void)s; (void)events; return 1; }
int snd_seq_poll_descriptors(seq_t* s, struct pollfd* pfds, unsigned space, short events) {
  if (space < 1) return 0;
  pfds[0].fd = s->pipe[0];
  pfds[0].events = events;
  pfds[0].revents = 0;
  return 1;
}
/* No other clients, ports or subscribers. */
int snd_seq_query_next_client(seq_t* s, void* info) { (void)s; (void)info; return -ENOENT; }
int snd_seq_query_next_port(seq_t* s, void* info) { (void)s; (void)info; return -ENOENT; }
int snd_seq_query_port_subscribers(seq_t* s, void* sub) { (void)s; (void)sub; return -ENOENT; }
int snd_seq_remove_events(seq_t* s, void* rm) { (void)s; (void)rm; return 0; }
int snd_seq_subscribe_port(seq_t* s, void* sub) { (void)s; (void)sub; return 0; }
int snd_seq_unsubscribe_port(seq_t* s, void* sub) { (void)s; (void)sub; return 0; }
