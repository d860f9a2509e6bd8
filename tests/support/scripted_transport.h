#pragma once

#include "connector_transport.h"

#include <QJsonObject>
#include <QString>

#include <utility>
#include <vector>

// A transport with no socket: it keeps every request with its completion, and
// the test answers each one when it chooses, as a service answers later.
class ScriptedTransport : public ConnectorTransport {
public:
    struct Request {
        bool action = false;
        QString path;
        QJsonObject body;
        Completion completion;
    };

    void get(const QString &path, Completion completion) override
    {
        requests.push_back({false, path, {}, std::move(completion)});
    }
    void post(const QString &path, const QJsonObject &body, Completion completion) override
    {
        requests.push_back({true, path, body, std::move(completion)});
    }
    void cancelAll() override
    {
        for (Request &request : requests)
            request.completion = nullptr;
    }
    bool servedByOtherAccount() override { return otherAccount; }

    // Answers one request once; a cancelled one is not answered.
    void answer(std::size_t index, const ConnectorAnswer &answer)
    {
        const Completion completion = std::exchange(requests.at(index).completion, nullptr);
        if (completion)
            completion(answer);
    }
    void answerLast(const ConnectorAnswer &answer) { this->answer(requests.size() - 1, answer); }

    std::vector<Request> requests;
    bool otherAccount = false;
};
