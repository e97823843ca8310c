/*
 * Shares the targets out among worker threads while the calling thread does the printing. Each
 * worker draws the next index from one atomic counter, runs Process on that target and gathers its
 * console text, errors, report lines and tally in outputs[i], a slot no other worker touches.
 * Setting done[i] under doneMutex hands the slot over. The calling thread takes the slots from
 * index 0 upward, so a target finished early waits in memory until those before it are written.
 */
#include "batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "browser_targets.h"
#include "exit_status.h"
#include "messages.h"
#include "platform.h"
#include "progress.h"
#include "recorder.h"
#include "vostrane/rewriter.h"

namespace vostrane::cli {

namespace {

void Process(const Options& options, Target& target, vostrane::Rewriter& rewriter,
             TargetOutput& output, Progress& progress) {
    Recorder recorder(options, target.path, output, progress);
    // A target that is neither a folder nor browser data is a single file. Browser data skips both
    // branches and goes straight to its stores.
    if (target.isFolder) {
        StoreDiscovery discovery(recorder);
        rewriter.SetObserver(&discovery);
        // Chosen anew for each folder, because one rewriter serves many targets: what holds for
        // the user's own Favorites must not carry over to the next argument.
        rewriter.SetGivenFolderLink(options.followLinks || target.isOwnFavorites
                                        ? vostrane::LinksOut::Follow
                                        : vostrane::LinksOut::Refuse);
        if (options.command == Command::Status)
            rewriter.ProbeFolder(target.path);
        else
            rewriter.RewriteFolder(target.path, options.direction);
        // The observer is a local of this block and the rewriter outlives it, so the pointer is
        // taken back before the block ends.
        rewriter.SetObserver(nullptr);
        // The profiles are worked on once the walk is over: it holds a folder lock while it
        // rewrites, and a store takes its profile folder's.
        target.stores = discovery.AllStores(std::move(target.stores));
    } else if (!target.isBrowserData) {
        rewriter.SetObserver(&recorder);
        // Outside a walk the core tells the observer only of a dry run's lines, so the file's
        // result is handed over here.
        if (options.command == Command::Status)
            recorder.ShortcutProbed(target.path, rewriter.ProbeFile(target.path));
        else
            recorder.ShortcutRewritten(target.path,
                                       rewriter.RewriteFile(target.path, options.direction));
        rewriter.SetObserver(nullptr);
    }
    ProcessStores(options, target.path, target.stores, output, progress);
}

}  // namespace

int RunBatch(const Options& options, std::vector<Target>& targets, report::File* report) {
    Progress progress(!options.quiet);
    std::vector<TargetOutput> outputs(targets.size());
    std::vector<bool> done(targets.size(), false);
    std::mutex doneMutex;
    std::condition_variable targetDone;
    std::atomic<std::size_t> nextTarget{0};

    auto work = [&] {
        vostrane::Rewriter rewriter;
        rewriter.SetPolicy(vostrane::RewritePolicy::Console);
        if (report && report->Id()) rewriter.SetOwnReport(*report->Id());
        rewriter.SetDryRun(options.dryRun);
        rewriter.SetLinksOut(options.followLinks ? vostrane::LinksOut::Follow
                                                 : vostrane::LinksOut::Refuse);
        // With 3 targets and 2 workers the counter hands out 0, 1 and 2, then 3 and 4, which end
        // the two loops.
        for (std::size_t i; (i = nextTarget.fetch_add(1)) < targets.size();) {
            Process(options, targets[i], rewriter, outputs[i], progress);
            {
                // The lock also makes what was written to outputs[i] visible to the calling
                // thread, which reads it after seeing done[i] under the same mutex.
                const std::lock_guard<std::mutex> lock(doneMutex);
                done[i] = true;
            }
            targetDone.notify_one();
        }
    };
    std::vector<std::thread> workers;
    // No more threads than targets: 8 jobs and 3 targets start 3 workers.
    const std::size_t workerCount = std::min<std::size_t>(options.jobs, targets.size());
    for (std::size_t i = 0; i < workerCount; ++i) workers.emplace_back(work);

    // With a single target its summary would only repeat the total, so it is left out.
    const bool summedUpPerTarget = !options.quiet && targets.size() > 1;
    Tally total;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        {
            // Woken by every argument done, and now and then while a big one is walked.
            std::unique_lock<std::mutex> lock(doneMutex);
            while (!done[i]) {
                targetDone.wait_for(lock, Progress::kRedrawInterval);
                // Released while the progress is shown, so that no worker has to wait for the
                // console to record its target as done.
                lock.unlock();
                progress.Show();
                lock.lock();
            }
        }
        TargetOutput& output = outputs[i];
        if (summedUpPerTarget)
            output.console += messages::TargetSummary(targets[i].path, options.command,
                                                      options.dryRun, output.tally) +
                              "\n";
        progress.Clear();
        platform::WriteText(stdout, output.console);
        platform::WriteText(stderr, output.errors);
        if (report) report->Write(output.report);
        total += output.tally;
        output = TargetOutput{};  // written: no need to hold it through a long run
    }
    // The workers use this function's locals by reference, and destroying a thread that is still
    // joinable ends the program.
    for (std::thread& worker : workers) worker.join();

    if (!options.quiet)
        platform::WriteText(stdout, messages::Total(options.command, options.dryRun, total) + "\n");
    if (report) report->Write(report::SummaryLine(options.command, options.dryRun, total));
    return total.Failures() > 0 ? kSomeFilesFailed : kAllDone;
}

}  // namespace vostrane::cli
