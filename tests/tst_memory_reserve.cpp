// The memory the program keeps back for the moment memory runs out. Here memory
// runs out as this test's own operator new says: while a limit holds, it gives
// only what the program frees. A press refused then must leave room for its
// message box and for a screen reader reading the list right after, and the next
// press the user asks for keeps room for the next refusal.
#include "formfixture.h"

#include <QAccessible>

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> limited = false;
// While limited: what operator new may still give.
std::atomic<std::ptrdiff_t> room = 0;

// While one exists, operator new gives only what was freed since it began.
class MemoryExhausted {
public:
    MemoryExhausted()
    {
        room = 0;
        limited = true;
    }
    ~MemoryExhausted() { limited = false; }
    MemoryExhausted(const MemoryExhausted &) = delete;
    MemoryExhausted &operator=(const MemoryExhausted &) = delete;
};

} // namespace

void *operator new(std::size_t size)
{
    void *memory = std::malloc(size == 0 ? 1 : size);
    if (memory && limited) {
        const auto given = std::ptrdiff_t(malloc_usable_size(memory));
        if (room.fetch_sub(given) < given) {
            room += given;
            std::free(memory);
            memory = nullptr;
        }
    }
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void operator delete(void *memory) noexcept
{
    if (memory && limited)
        room += std::ptrdiff_t(malloc_usable_size(memory));
    std::free(memory);
}

// Every other form goes through the two above, whatever the runtime's own do
// (AddressSanitizer's, for one, do not).
void *operator new[](std::size_t size)
{
    return ::operator new(size);
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return ::operator new(size, std::nothrow);
}

void operator delete[](void *memory) noexcept
{
    ::operator delete(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    ::operator delete(memory);
}

void operator delete[](void *memory, std::size_t) noexcept
{
    ::operator delete(memory);
}

class TestMemoryReserve : public QObject {
    Q_OBJECT

private slots:
    void refusalLeavesRoomForTheBoxAndAReader()
    {
        UnexpectedMessageBoxes::watch();
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Prepared after the first frame: the box, then the reserve.
        QTRY_VERIFY(form.findChild<QMessageBox *>("failureMessage"));
        ListBox *list = form.Lista_primi;
        QAccessibleInterface *lines = QAccessible::queryAccessibleInterface(list);
        // More lines than the reader reads, none of them read yet.
        constexpr int linesRead = 300;
        for (int press = 0; press < 2; ++press)
            form.Cerca_primiClick();

        for (int refusal = 1; refusal <= 2; ++refusal) {
            const int count = list->count();
            list->storeForTests().setCapacityForTests(std::size_t(count));
            QString message;
            int read = 0;
            whenTheLoopTurns(&form, [&] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box)
                    return;
                message = box->text();
                // Read from the end, as a reader does that follows the new lines.
                try {
                    while (read < linesRead) {
                        QAccessibleInterface *item = lines->child(count - 1 - read);
                        if (!item || item->text(QAccessible::Name).isEmpty())
                            break;
                        ++read;
                    }
                } catch (const std::bad_alloc &) {
                }
                box->accept();
            });
            {
                const MemoryExhausted exhausted;
                form.Cerca_primiClick();
            }
            QCOMPARE(message, "Unable to insert a line");
            QCOMPARE(read, linesRead);
            QCOMPARE(list->count(), count);
            // The user asks for more once there is room again.
            list->storeForTests().setCapacityForTests(LineStore::naturalCapacity);
            form.Cerca_primiClick();
            QCOMPARE(list->count(), count + int(knownPrimes.size()));
        }
    }
};

QTEST_MAIN(TestMemoryReserve)
#include "tst_memory_reserve.moc"
