// How long the pending registration queue takes to grow to 1,000, 10,000
// and 65,000 users and to be emptied again by a run (which reads and
// removes its first entry per user), beside the floor: a plain linked list
// of the same records in heap memory with a tail pointer. Target: 10,000
// appends in 100 ms or less, and both figures growing linearly.
//   queue_bench
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bench_support.h"
#include "core/records.h"
#include "register/registration_queue.h"
#include "session/session_records.h"

namespace {

struct Figures {
    double append = 0, take = 0; // seconds for all users
};

// The queue of the extension: what preparation and the run do per user.
bool MeasureQueue(WORD users, Figures *figures) {
    if (AllocateSessionRecords() != 0)
        return false;
    SessionSettings &settings = *extensionGlobals.sessionSettings;
    CopyField(settings.user.fullName, "Anna Berg");
    CopyField(settings.user.lastName, "Berg");
    double start = Seconds();
    for (WORD i = 0; i < users; ++i) {
        snprintf(settings.user.accountName, sizeof settings.user.accountName, "user%u", static_cast<unsigned>(i));
        if (StoreQueueEntry(settings.pendingCount) != 0) {
            fprintf(stderr, "queue: append %u failed\n", static_cast<unsigned>(i));
            FreeSessionRecords();
            return false;
        }
        ++settings.pendingCount;
    }
    figures->append = Seconds() - start;
    start = Seconds();
    while (TakeQueueEntry(0, FALSE))
        TakeQueueEntry(0, TRUE);
    figures->take = Seconds() - start;
    const bool emptied = settings.pendingLimit == 0 && settings.pendingQueueHead == 0;
    FreeSessionRecords();
    return emptied;
}

struct FloorNode {
    PendingQueueNode node;
    FloorNode *next;
};

// The floor: the same copies into heap nodes, appended at a tail and taken
// from the head.
void MeasureFloor(WORD users, Figures *figures) {
    static PerUserBlock block;
    FloorNode *head = nullptr, *tail = nullptr;
    double start = Seconds();
    for (WORD i = 0; i < users; ++i) {
        FloorNode *node = static_cast<FloorNode *>(calloc(1, sizeof(FloorNode)));
        if (!node)
            break;
        snprintf(block.accountName, sizeof block.accountName, "user%u", static_cast<unsigned>(i));
        node->node.user = block;
        (tail ? tail->next : head) = node;
        tail = node;
    }
    figures->append = Seconds() - start;
    start = Seconds();
    while (head) {
        FloorNode *node = head;
        block = node->node.user;
        head = node->next;
        SecureZeroMemory(node, sizeof *node);
        free(node);
    }
    figures->take = Seconds() - start;
}

} // namespace

int main() {
    const WORD sizes[] = {1000, 10000, 65000};
    printf("queue: node of %u bytes\n", static_cast<unsigned>(sizeof(PendingQueueNode)));
    double perUserAt1000 = 0;
    int status = 0;
    for (WORD users : sizes) {
        Figures queue, floor;
        if (!MeasureQueue(users, &queue)) {
            printf("queue: %u users: could not be queued (client memory)\n", static_cast<unsigned>(users));
            status = 1;
            continue;
        }
        MeasureFloor(users, &floor);
        const double perUser = queue.append / users;
        if (users == 1000)
            perUserAt1000 = perUser;
        printf("queue: %5u users: appends %8.1f ms (%5.2f us each, %s of the floor's %.1f ms), run's takes %8.1f ms "
               "(%s of the floor's %.1f ms); per-append cost %s of that at 1,000\n",
               static_cast<unsigned>(users), queue.append * 1e3, perUser * 1e6,
               Ratio(queue.append, floor.append).c_str(), floor.append * 1e3, queue.take * 1e3,
               Ratio(queue.take, floor.take).c_str(), floor.take * 1e3, Ratio(perUser, perUserAt1000).c_str());
        if (users == 10000)
            printf("queue: target 10,000 appends <= 100 ms: %s\n", queue.append <= 0.1 ? "met" : "NOT met");
        fflush(stdout);
    }
    return status;
}
